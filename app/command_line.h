#pragma once

#include <optional>
#include <string>
#include <vector>

#include "files/named_file.h"

// The command line: igoconv MODE [FILE] [--db DATABASE] [--add] [--dry-run],
// the options also before FILE; --help and --version anywhere.
struct CommandLine {
  enum class Action {
    kUsage,    // no mode, or an unknown one: the short usage text
    kHelp,     // --help
    kVersion,  // --version
    kError,    // a wrong argument: `error` says which
    kRun,
  };
  Action action = Action::kUsage;
  char mode = '\0';                 // 'd', 'e' or 't' with kRun
  std::optional<std::string> file;  // FILE as given; "-" is the standard stream
  std::optional<std::string> database;
  std::optional<PoiFormat> format;  // of FILE, for modes d and t
  bool add = false;                 // --add (mode e)
  bool dryRun = false;              // --dry-run or -n (mode e)
  std::string error;                // with kError: one line without "igoconv: "
};

// `args` are the arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The format a name's extension selects (".kml", ".kmz", ".gpx", in any
// case), none for another extension.
std::optional<PoiFormat> FormatOfName(const std::string& name);

// The full help, and the text of --version.
std::string HelpText();
std::string VersionText();
