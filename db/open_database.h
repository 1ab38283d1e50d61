#pragma once

#include <string>

#include "db/poi_database.h"
#include "text/messages.h"

// What a front end wants of the device's database.
enum class DatabaseAccess {
  kRead,   // read only (the exports, a dry run, GDAL's read-only datasets)
  kWrite,  // to change it (an import, GDAL's update mode)
};

// How opening the device's database ended.
enum class DatabaseOpen {
  kOpen,
  // Not a database of the device: missing, not a regular file, empty, not
  // an SQLite database.
  kNoDatabase,
  // Another program holds a lock on it (waited for as long as every run
  // waits).
  kBusy,
  // kWrite only: the file, or its folder (where the journal is made), cannot
  // be written; nothing was changed.
  kReadOnly,
  // Any other failure (an I/O error, a damaged file).
  kFailed,
};

// Opens `name` (UTF-8, as the user gave it) the way every front end does:
// the file must exist and begin like an SQLite database (SQLite would take a
// missing name or an empty file for a new, empty database), a name that
// SQLite would read as a URI or special name (":memory:", "file:...") is a
// file of the current folder, a lock held by another program is waited for
// 5 seconds, and messages name the database as it was given. For kWrite the
// file and its folder must be writable, so that an import is refused before
// it reads anything. Anything but kOpen has been said through `messages`
// (one error line).
DatabaseOpen OpenDeviceDatabase(PoiDatabase& database, const std::string& name,
                                DatabaseAccess access, Messages& messages);
