#include "app/driver.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "app/arguments.h"
#include "app/command_line.h"
#include "app/globals.h"
#include "app/process_signals.h"
#include "app/terminal_messages.h"
#include "convert/conversions.h"
#include "files/whole_file.h"
#include "text/file_messages.h"
#include "text/shown_name.h"
#include "text/utf.h"

namespace {

constexpr const char* kUsage =
    "Usage: %s [d|e|t]\n"
    "  d: decode iGO.db file into iGO.kml\n"
    "  e: encode iGO.kml into exising iGO.db\n"
    "  t: export tracks from iGO.db to iGO.gpx";

constexpr const char* kDefaultDatabase = "igo.db";

constexpr const char* kOutOfMemory = "igoconv: out of memory\n";

// How long a statement waits for a lock that another program (the
// navigation program, another run of igoconv) holds on the database.
constexpr int kBusyTimeoutMilliseconds = 5000;

// Every SQLite 3 database begins with this header string, in a first page
// of at least 512 bytes; its header alone takes 100.
constexpr std::string_view kSqliteMagic("SQLite format 3\0", 16);
constexpr std::size_t kSqliteHeaderSize = 100;

// A UTF-8 name as the file system takes it on every system (a narrow name
// would go through the ANSI code page on Windows).
std::filesystem::path FsPath(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// Checks, before SQLite sees it, that the database is a regular file that
// begins like an SQLite database. SQLite would take a missing name for a new
// database (and ":memory:" for one in memory), an empty or short file for an
// empty database (mode e would make it one holding only the POI tables,
// modes d and t would write empty files), and opening a FIFO would wait for
// a writer for ever.
bool CheckDatabaseFile(const std::string& name) {
  const std::string shown = ShownName(name);
  const char* file = shown.c_str();
  const WholeFile head = ReadWholeFile(name.c_str(), kSqliteHeaderSize);
  switch (head.status) {
    case WholeFile::Status::kOk:
      break;
    case WholeFile::Status::kMissing:
      std::fprintf(stderr, "igoconv: %s: no such file\n", file);
      return false;
    case WholeFile::Status::kCannotOpen:
      std::fprintf(stderr, "igoconv: %s\n", CannotOpen(file, head.why).c_str());
      return false;
    case WholeFile::Status::kCannotRead:
      std::fprintf(stderr, "igoconv: %s\n", CannotRead(file, head.why).c_str());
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

// Opens the database, which must exist: a database created here would hold
// none of the device's data. The exports only read it.
bool OpenDatabase(PoiDatabase& database, const std::string& name, char mode) {
  if (!CheckDatabaseFile(name))
    return false;
  // A name that SQLite could read as a URI or a special name stays a file.
  const std::string opened =
      name.starts_with("file:") || name.starts_with(":") ? "./" + name : name;
  const OpenMode openMode = mode == 'e' ? OpenMode::kReadWrite : OpenMode::kReadOnly;
  database.SetBusyTimeout(kBusyTimeoutMilliseconds);
  const int status = database.Open(Utf8ToUtf16(opened).c_str(), openMode);
  // Messages name the database as it was given, not as it was opened.
  const std::string shown = ShownName(name);
  database.SetShownName(shown);
  if (status == 0)
    return true;
  std::error_code error;
  if (status == SQLITE_CANTOPEN && !std::filesystem::exists(FsPath(name), error) && !error)
    std::fprintf(stderr, "igoconv: %s: no such file\n", shown.c_str());
  else if (status == SQLITE_NOTADB)
    std::fprintf(stderr, "igoconv: %s: not an SQLite database\n", shown.c_str());
  else
    std::fprintf(stderr, "igoconv: %s\n", CannotOpen(shown, database.ErrorMessage()).c_str());
  return false;
}

// An export must not put its file in the place of the database it reads.
bool IsTheDatabase(const std::string& file, const std::string& database) {
  std::error_code error;
  return std::filesystem::equivalent(FsPath(file), FsPath(database), error) && !error;
}

NamedFile Named(const std::string& path, char mode) {
  if (path == "-")
    return {path, mode == 'e' ? "standard input" : "standard output"};
  return {path, ShownName(path)};
}

// After a failed import: SQLite undoes an unfinished transaction as it
// fails, but when it cannot (a full disk, a file-size limit) the database
// file alone is damaged until its journal is rolled back, and users copy
// the database alone to the device. The journal is rolled back now, or the
// user is told to keep it.
void RollBackFailedImport(PoiDatabase& database) {
  const char* file = database.name().c_str();
  switch (database.RollBackUnfinishedWrite()) {
    case PoiDatabase::Recovery::kClean:
      break;
    case PoiDatabase::Recovery::kRolledBack:
      std::fprintf(stderr,
                   "igoconv: the unfinished import was rolled back: %s holds what it held "
                   "before\n",
                   file);
      break;
    case PoiDatabase::Recovery::kJournalKept: {
      const std::string journal = database.JournalName();
      const std::string why =
          database.ErrorCode() != SQLITE_OK ? " (" + database.ErrorMessage() + ")" : "";
      std::fprintf(stderr,
                   "igoconv: the unfinished import cannot be rolled back now%s: %s must stay "
                   "beside %s, whose contents are damaged without it; the next run of igoconv "
                   "restores the database\n",
                   why.c_str(), journal.c_str(), file);
      break;
    }
  }
}

int RunMode(const CommandLine& line) {
  const std::string databaseName = line.database.value_or(kDefaultDatabase);
  if (line.mode != 'e' && line.file && *line.file != "-" &&
      IsTheDatabase(*line.file, databaseName)) {
    std::fprintf(stderr, "igoconv: %s is the database itself; it is left as it was\n",
                 ShownName(*line.file).c_str());
    return 1;
  }
  if (!OpenDatabase(gDatabase, databaseName, line.mode))
    return 1;
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  TerminalMessages messages;
  int result = 0;
  switch (line.mode) {
    case 'e': {
      std::optional<NamedFile> input;
      if (line.file)
        input = Named(*line.file, line.mode);
      ImportOptions options;
      options.add = line.add;
      options.dryRun = line.dryRun;
      result = EncodePois(gDatabase, gGroups, input, messages, options);
      break;
    }
    case 'd':
      result = line.file ? DecodePois(gDatabase, gGroups, Named(*line.file, line.mode),
                                      line.format.value_or(PoiFormat::kKml), messages)
                         : DecodeToKml(gDatabase, gGroups, messages);
      break;
    default:
      result = line.file ? ExportTracks(gDatabase, Named(*line.file, line.mode), messages)
                         : ExportTracks(gDatabase, messages);
      break;
  }
  std::fflush(stdout);
  return result != 0 ? 0 : 1;
}

}  // namespace

int RunDriver(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(ProgramArguments(argc, argv));
  switch (line.action) {
    case CommandLine::Action::kUsage:
      std::printf(kUsage, argc >= 1 && argv[0] != nullptr ? argv[0] : "");
      return 1;
    case CommandLine::Action::kHelp:
      std::fputs(HelpText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::kVersion:
      std::fputs(VersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::kError:
      std::fprintf(stderr, "igoconv: %s\n", line.error.c_str());
      return 1;
    case CommandLine::Action::kRun:
      break;
  }
  IgnoreWriteSignals();
  // Running out of memory ends the run with one line. Every resource is
  // released on the way out: an open transaction is rolled back and an
  // unfinished output file is discarded, so the database and the previous
  // output stay as they were.
  int status = 1;
  try {
    status = RunMode(line);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs(kOutOfMemory, stderr);
  }
  if (status != 0 && line.mode == 'e') {
    try {
      RollBackFailedImport(gDatabase);
    } catch (const std::bad_alloc&) {
      std::fputs(kOutOfMemory, stderr);
    }
  }
  return status;
}
