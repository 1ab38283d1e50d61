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
#include "app/process_signals.h"
#include "app/terminal_messages.h"
#include "convert/conversions.h"
#include "convert/failed_import.h"
#include "db/open_database.h"
#include "text/shown_name.h"
#include "text/utf8_path.h"

namespace {

constexpr const char* kUsage =
    "Usage: %s [d|e|t]\n"
    "  d: decode iGO.db file into iGO.kml\n"
    "  e: encode iGO.kml into exising iGO.db\n"
    "  t: export tracks from iGO.db to iGO.gpx";

constexpr const char* kDefaultDatabase = "igo.db";

constexpr const char* kOutOfMemory = "igoconv: out of memory\n";

// An export must not put its file in the place of the database it reads.
bool IsTheDatabase(const std::string& file, const std::string& database) {
  std::error_code error;
  return std::filesystem::equivalent(Utf8Path(file), Utf8Path(database), error) && !error;
}

NamedFile Named(const std::string& path, char mode) {
  if (path == "-")
    return {path, mode == 'e' ? "standard input" : "standard output"};
  return {path, ShownName(path)};
}

int RunMode(const CommandLine& line) {
  const std::string databaseName = line.database.value_or(kDefaultDatabase);
  if (line.mode != 'e' && line.file && *line.file != "-" &&
      IsTheDatabase(*line.file, databaseName)) {
    std::fprintf(stderr, "igoconv: %s is the database itself; it is left as it was\n",
                 ShownName(*line.file).c_str());
    return 1;
  }
  TerminalMessages messages;
  // The database must exist: one created here would hold none of the
  // device's data. The exports and a dry run only read it; an import that
  // could not write it is refused before it reads its file.
  const DatabaseAccess access =
      line.mode == 'e' && !line.dryRun ? DatabaseAccess::kWrite : DatabaseAccess::kRead;
  if (OpenDeviceDatabase(gDatabase, databaseName, access, messages) != DatabaseOpen::kOpen)
    return 1;
  std::srand(static_cast<unsigned>(std::time(nullptr)));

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
      TerminalMessages messages;
      RollBackFailedImport(gDatabase, messages);
    } catch (const std::bad_alloc&) {
      std::fputs(kOutOfMemory, stderr);
    }
  }
  return status;
}
