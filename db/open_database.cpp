#include "db/open_database.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "db/writable_folder.h"
#include "files/whole_file.h"
#include "text/file_messages.h"
#include "text/shown_name.h"
#include "text/utf.h"
#include "text/utf8_path.h"

namespace {

std::string NoSuchFile(const std::string& shown) {
  return shown + ": no such file";
}
std::string NotADatabase(const std::string& shown) {
  return shown + ": not an SQLite database";
}

// How long a statement waits for a lock that another program (the
// navigation program, another run of igoconv) holds on the database.
constexpr int kBusyTimeoutMilliseconds = 5000;

// Every SQLite 3 database begins with this header string, in a first page
// of at least 512 bytes; its header alone takes 100.
constexpr std::string_view kSqliteMagic("SQLite format 3\0", 16);
constexpr std::size_t kSqliteHeaderSize = 100;

// Checks, before SQLite sees it, that the database is a regular file that
// begins like an SQLite database. SQLite would take a missing name for a new
// database (and ":memory:" for one in memory), an empty or short file for an
// empty database (mode e would make it one holding only the POI tables,
// modes d and t would write empty files), and opening a FIFO would wait for
// a writer for ever.
bool CheckDatabaseFile(const std::string& name, const std::string& shown, Messages& messages) {
  const WholeFile head = ReadWholeFile(name.c_str(), kSqliteHeaderSize);
  switch (head.status) {
    case WholeFile::Status::kOk:
      break;
    case WholeFile::Status::kMissing:
      messages.Error(NoSuchFile(shown));
      return false;
    case WholeFile::Status::kCannotOpen:
      messages.Error(CannotOpen(shown, head.why));
      return false;
    case WholeFile::Status::kCannotRead:
      messages.Error(CannotRead(shown, head.why));
      return false;
  }
  if (head.bytes.empty()) {
    messages.Error(shown + ": empty file, not a database of the device");
    return false;
  }
  if (head.bytes.size() < kSqliteHeaderSize || !head.bytes.starts_with(kSqliteMagic)) {
    messages.Error(NotADatabase(shown));
    return false;
  }
  return true;
}

// The folder that holds the file `name`.
std::string FolderOf(const std::string& name) {
  const std::u8string folder = Utf8Path(name).parent_path().u8string();
  return folder.empty() ? "." : std::string(folder.begin(), folder.end());
}

}  // namespace

DatabaseOpen OpenDeviceDatabase(PoiDatabase& database, const std::string& name,
                                DatabaseAccess access, Messages& messages) {
  const std::string shown = ShownName(name);
  if (!CheckDatabaseFile(name, shown, messages))
    return DatabaseOpen::kNoDatabase;
  // A name that SQLite could read as a URI or a special name stays a file.
  const std::string opened =
      name.starts_with("file:") || name.starts_with(":") ? "./" + name : name;
  database.SetBusyTimeout(kBusyTimeoutMilliseconds);
  const int status =
      database.Open(Utf8ToUtf16(opened).c_str(),
                    access == DatabaseAccess::kWrite ? OpenMode::kReadWrite : OpenMode::kReadOnly);
  // Messages name the database as it was given, not as it was opened.
  database.SetShownName(shown);
  if (status != 0) {
    std::error_code error;
    if (status == SQLITE_CANTOPEN && !std::filesystem::exists(Utf8Path(name), error) && !error) {
      messages.Error(NoSuchFile(shown));
      return DatabaseOpen::kNoDatabase;
    }
    if (status == SQLITE_NOTADB) {
      messages.Error(NotADatabase(shown));
      return DatabaseOpen::kNoDatabase;
    }
    messages.Error(CannotOpen(shown, database.ErrorMessage()));
    return (status & 0xFF) == SQLITE_BUSY || (status & 0xFF) == SQLITE_LOCKED
               ? DatabaseOpen::kBusy
               : DatabaseOpen::kFailed;
  }
  if (access == DatabaseAccess::kWrite) {
    // SQLite opens a file that cannot be written (no permission, a card
    // mounted read-only) for reading, and says so only at the first write;
    // its journal needs a folder that can be written.
    if (database.IsReadOnly()) {
      database.Close();
      messages.Error(shown + " is read-only: nothing was changed");
      return DatabaseOpen::kReadOnly;
    }
    if (!IsWritableFolder(FolderOf(opened))) {
      database.Close();
      messages.Error("the folder of " + shown + " must be writable for the journal " +
                     database.ShownJournalName() + ": nothing was changed");
      return DatabaseOpen::kReadOnly;
    }
  }
  return DatabaseOpen::kOpen;
}
