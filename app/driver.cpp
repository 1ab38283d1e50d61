#include "app/driver.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "app/arguments.h"
#include "app/command_line.h"
#include "app/globals.h"
#include "convert/conversions.h"
#include "text/utf.h"

namespace {

constexpr const char* kUsage =
    "Usage: %s [d|e|t]\n"
    "  d: decode iGO.db file into iGO.kml\n"
    "  e: encode iGO.kml into exising iGO.db\n"
    "  t: export tracks from iGO.db to iGO.gpx";

constexpr const char* kDefaultDatabase = "igo.db";

// A UTF-8 name as the file system takes it on every system (a narrow name
// would go through the ANSI code page on Windows).
std::filesystem::path FsPath(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// Opens the database, which must exist: a database created here would hold
// none of the device's data. The exports only read it.
bool OpenDatabase(PoiDatabase& database, const std::string& name, char mode) {
  const std::filesystem::path path = FsPath(name);
  std::error_code error;
  // Checked before SQLite sees the name: it would make ":memory:" or an
  // empty name a database of its own.
  if (!std::filesystem::exists(path, error) && !error) {
    std::fprintf(stderr, "igoconv: %s: no such file\n", name.c_str());
    return false;
  }
  // SQLite takes an empty file for an empty database, which would fare as
  // badly as one created here.
  std::error_code sizeError;
  if (std::filesystem::is_regular_file(path, sizeError) &&
      std::filesystem::file_size(path, sizeError) == 0 && !sizeError) {
    std::fprintf(stderr, "igoconv: %s: empty file, not a database of the device\n", name.c_str());
    return false;
  }
  // A name that SQLite could read as a URI or a special name stays a file.
  const std::string opened =
      name.starts_with("file:") || name.starts_with(":") ? "./" + name : name;
  const OpenMode openMode = mode == 'e' ? OpenMode::kReadWrite : OpenMode::kReadOnly;
  const int status = database.Open(Utf8ToUtf16(opened).c_str(), openMode);
  if (status == 0)
    return true;
  if (status == SQLITE_CANTOPEN && !std::filesystem::exists(path, error) && !error)
    std::fprintf(stderr, "igoconv: %s: no such file\n", name.c_str());
  else if (status == SQLITE_NOTADB)
    std::fprintf(stderr, "igoconv: %s: not an SQLite database\n", name.c_str());
  else
    std::fprintf(stderr, "igoconv: cannot open %s: %s\n", name.c_str(),
                 database.ErrorMessage().c_str());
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
  return {path, path};
}

int RunMode(const CommandLine& line) {
  const std::string databaseName = line.database.value_or(kDefaultDatabase);
  if (line.mode != 'e' && line.file && *line.file != "-" &&
      IsTheDatabase(*line.file, databaseName)) {
    std::fprintf(stderr, "igoconv: %s is the database itself; it is left as it was\n",
                 line.file->c_str());
    return 1;
  }
  if (!OpenDatabase(gDatabase, databaseName, line.mode))
    return 1;
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  int result = 0;
  switch (line.mode) {
    case 'e': {
      std::optional<NamedFile> input;
      if (line.file)
        input = Named(*line.file, line.mode);
      result = EncodePois(gDatabase, gGroups, input);
      break;
    }
    case 'd':
      result = line.file ? DecodePois(gDatabase, gGroups, Named(*line.file, line.mode),
                                      line.format.value_or(PoiFormat::kKml))
                         : DecodeToKml(gDatabase, gGroups);
      break;
    default:
      result = line.file ? ExportTracks(gDatabase, Named(*line.file, line.mode))
                         : ExportTracks(gDatabase);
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
  // Running out of memory ends the run with one line. Every resource is
  // released on the way out: an open transaction is rolled back and an
  // unfinished output file is discarded, so the database and the previous
  // output stay as they were.
  try {
    return RunMode(line);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "igoconv: out of memory\n");
    return 1;
  }
}
