#include "app/driver.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>

#include <string>
#include <string_view>

#include "app/globals.h"
#include "app/process_signals.h"
#include "convert/conversions.h"
#include "convert/whole_file.h"
#include "text/utf.h"

namespace {

constexpr const char* kUsage =
    "Usage: %s [d|e|t]\n"
    "  d: decode iGO.db file into iGO.kml\n"
    "  e: encode iGO.kml into exising iGO.db\n"
    "  t: export tracks from iGO.db to iGO.gpx";

constexpr const char* kDatabaseFile = "igo.db";

// How long a statement waits for a lock that another program (the
// navigation program, another run of igoconv) holds on the database.
constexpr int kBusyTimeoutMilliseconds = 5000;

// Every SQLite 3 database begins with this header string, in a first page
// of at least 512 bytes; its header alone takes 100.
constexpr std::string_view kSqliteMagic("SQLite format 3\0", 16);
constexpr std::size_t kSqliteHeaderSize = 100;

// Checks, before SQLite sees it, that igo.db is a regular file that begins
// like an SQLite database. SQLite would take an empty or short file for an
// empty database (mode e would make it one holding only the POI tables,
// modes d and t would write empty files), and opening a FIFO would wait for
// a writer for ever.
bool CheckDatabaseFile(const char* file) {
  const WholeFile head = ReadWholeFile(file, kSqliteHeaderSize);
  switch (head.status) {
    case WholeFile::Status::kOk:
      break;
    case WholeFile::Status::kMissing:
      std::fprintf(stderr, "igoconv: %s: no such file\n", file);
      return false;
    case WholeFile::Status::kCannotOpen:
      std::fprintf(stderr, "igoconv: cannot open %s: %s\n", file, head.why.c_str());
      return false;
    case WholeFile::Status::kCannotRead:
      std::fprintf(stderr, "igoconv: cannot read %s: %s\n", file, head.why.c_str());
      return false;
  }
  if (head.bytes.empty()) {
    std::fprintf(stderr, "igoconv: %s: empty file, not a database of the device\n", file);
    return false;
  }
  if (head.bytes.size() < kSqliteHeaderSize || !head.bytes.starts_with(kSqliteMagic)) {
    std::fprintf(stderr, "igoconv: %s: not an SQLite database\n", file);
    return false;
  }
  return true;
}

// Opens igo.db, which must exist: a database created here would hold none
// of the device's data. The exports only read it.
bool OpenDatabase(PoiDatabase& database, char mode) {
  if (!CheckDatabaseFile(kDatabaseFile))
    return false;
  const OpenMode openMode = mode == 'e' ? OpenMode::kReadWrite : OpenMode::kReadOnly;
  database.SetBusyTimeout(kBusyTimeoutMilliseconds);
  const int status = database.Open(Utf8ToUtf16(kDatabaseFile).c_str(), openMode);
  if (status == 0)
    return true;
  std::error_code error;
  if (status == SQLITE_CANTOPEN && !std::filesystem::exists(kDatabaseFile, error) && !error)
    std::fprintf(stderr, "igoconv: %s: no such file\n", kDatabaseFile);
  else if (status == SQLITE_NOTADB)
    std::fprintf(stderr, "igoconv: %s: not an SQLite database\n", kDatabaseFile);
  else
    std::fprintf(stderr, "igoconv: cannot open %s: %s\n", kDatabaseFile,
                 database.ErrorMessage().c_str());
  return false;
}

// After a failed import: SQLite undoes an unfinished transaction as it
// fails, but when it cannot (a full disk, a file-size limit) the database
// file alone is damaged until its journal is rolled back, and users copy
// igo.db alone to the device. The journal is rolled back now, or the user
// is told to keep it.
void RollBackFailedImport(PoiDatabase& database) {
  switch (database.RollBackUnfinishedWrite()) {
    case PoiDatabase::Recovery::kClean:
      break;
    case PoiDatabase::Recovery::kRolledBack:
      std::fprintf(stderr,
                   "igoconv: the unfinished import was rolled back: %s holds what it held "
                   "before\n",
                   kDatabaseFile);
      break;
    case PoiDatabase::Recovery::kJournalKept: {
      const std::string journal = database.JournalName();
      const std::string why =
          database.ErrorCode() != SQLITE_OK ? " (" + database.ErrorMessage() + ")" : "";
      std::fprintf(stderr,
                   "igoconv: the unfinished import cannot be rolled back now%s: %s must stay "
                   "beside %s, whose contents are damaged without it; the next run of igoconv "
                   "restores the database\n",
                   why.c_str(), journal.c_str(), kDatabaseFile);
      break;
    }
  }
}

int RunMode(char mode) {
  if (!OpenDatabase(gDatabase, mode))
    return 1;
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  int result = 0;
  switch (mode) {
    case 'e':
      result = EncodeFromKml(gDatabase, gGroups);
      break;
    case 'd':
      result = DecodeToKml(gDatabase, gGroups);
      break;
    default:
      result = ExportTracks(gDatabase);
      break;
  }
  std::fflush(stdout);
  return result != 0 ? 0 : 1;
}

}  // namespace

int RunDriver(int argc, char** argv) {
  const char mode = argc >= 2 && argv[1] != nullptr ? argv[1][0] : '\0';
  if (mode != 'd' && mode != 'e' && mode != 't') {
    std::printf(kUsage, argc >= 1 && argv[0] != nullptr ? argv[0] : "");
    return 1;
  }
  IgnoreWriteSignals();
  // Running out of memory ends the run with one line. Every resource is
  // released on the way out: an open transaction is rolled back and an
  // unfinished output file is discarded, so igo.db and the previous output
  // stay as they were.
  int status = 1;
  try {
    status = RunMode(mode);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "igoconv: out of memory\n");
  }
  if (status != 0 && mode == 'e') {
    try {
      RollBackFailedImport(gDatabase);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "igoconv: out of memory\n");
    }
  }
  return status;
}
