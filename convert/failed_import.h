#pragma once

#include "db/poi_database.h"
#include "text/messages.h"

// After a failed import: SQLite undoes an unfinished transaction as it
// fails, but when it cannot (a full disk, a file-size limit) the database
// file alone is damaged until its journal is rolled back, and users copy
// the database alone to the device. The journal is rolled back now, or the
// user is told to keep it (an error through `messages`, as is a rollback).
void RollBackFailedImport(PoiDatabase& database, Messages& messages);
