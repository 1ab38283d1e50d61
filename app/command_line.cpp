/*
 * Turns the argument list into one CommandLine that tells the caller what to do, without printing
 * or opening anything. ParseCommandLine looks for --help and --version first, then takes the mode
 * from the first argument and reads the rest from left to right. A wrong argument ends the parse
 * through Error, which returns a fresh result, so that kError carries no half-read mode or file.
 * ChooseFormat comes last, because FILE may stand anywhere among the options.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>

#ifndef IGOCONV_VERSION
#error "IGOCONV_VERSION is set by the build"
#endif

namespace {

constexpr const char* kHelp =
    "Usage: igoconv MODE [FILE] [--db DATABASE] [--add] [--dry-run]\n"
    "Converts the POIs and tracks of the iGO navigation program.\n"
    "\n"
    "Modes (only the first character counts):\n"
    "  d  decode: writes every POI group and POI of the database into FILE\n"
    "     (default igo.kml)\n"
    "  e  encode: updates the POI groups and POIs of the database to those of\n"
    "     FILE (default igo.kml, or igo.kmz when there is no igo.kml); with\n"
    "     --add, adds them to what the database holds\n"
    "  t  tracks: writes every recorded track of the database into FILE\n"
    "     (default igo.gpx)\n"
    "\n"
    "FILE:\n"
    "  Its extension, in any case, chooses the format that d and t write:\n"
    "    .kml  KML 2.0, one folder per group (d)\n"
    "    .kmz  the same KML as doc.kml in a zip archive (d)\n"
    "    .gpx  GPX 1.1 waypoints, the group as <type> (d); GPX 1.0 tracks (t)\n"
    "  Mode e reads KML, and KMZ whatever the name when the file is a zip archive.\n"
    "  -  is standard output for d (KML) and t (GPX), standard input for e.\n"
    "  A FILE that is a symbolic link is written where it points; a FIFO or a\n"
    "  device is written directly; a read-only FILE is refused.\n"
    "\n"
    "Options (also before FILE):\n"
    "  --db DATABASE  the iGO database (default igo.db); it must exist\n"
    "  --add          mode e: add the groups and POIs of FILE; nothing stored is\n"
    "                 deleted or changed, a POI already in its group is not added\n"
    "                 twice, a group joins the stored group of its name\n"
    "  -n, --dry-run  mode e: check and match everything, say what the import\n"
    "                 would do; the database is only read (it may be read-only)\n"
    "  --help         this text\n"
    "  --version      the program's version\n"
    "  --             what follows is FILE, even when it begins with -\n"
    "\n"
    "Exit status: 0 on success; 1 on a wrong command line, a database that\n"
    "cannot be opened or a failed conversion (said on standard error).\n"
    "\n"
    "Examples:\n"
    "  igoconv d                          igo.db -> igo.kml\n"
    "  igoconv d favourites.gpx           igo.db -> favourites.gpx\n"
    "  igoconv e favourites.kmz --db /media/sd/igo.db\n"
    "  igoconv e --add --dry-run stations.gpx   what adding would do, then\n"
    "  igoconv e --add stations.gpx             add a downloaded collection\n"
    "  igoconv t - --db igo.db | gzip > tracks.gpx.gz\n";

std::string Lower(std::string text) {
  // The unsigned char parameter keeps bytes of 128 and above from reaching std::tolower as
  // negative values, for which its behaviour is undefined.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

CommandLine Error(std::string why) {
  CommandLine result;
  result.action = CommandLine::Action::kError;
  result.error = std::move(why);
  return result;
}

// Checks that the mode can write FILE and sets its format.
bool ChooseFormat(CommandLine& line) {
  // With mode e, or without a FILE, the format stays unset and the caller has to pick its own
  // default.
  if (line.mode == 'e' || !line.file)
    return true;
  const std::string& file = *line.file;
  if (line.mode == 'd') {
    line.format = file == "-" ? std::optional(PoiFormat::kKml) : FormatOfName(file);
    if (line.format)
      return true;
    line.error =
        file + ": mode d writes .kml, .kmz or .gpx files (the extension chooses the format)";
    return false;
  }
  // Standard output has no extension, so "-" gets the mode's own format: GPX here, KML for mode d.
  line.format = file == "-" ? std::optional(PoiFormat::kGpx) : FormatOfName(file);
  if (line.format == PoiFormat::kGpx)
    return true;
  line.format.reset();
  line.error = file + ": mode t writes .gpx files only";
  return false;
}

}  // namespace

std::optional<PoiFormat> FormatOfName(const std::string& name) {
  // The size check keeps size() - 4 from wrapping round to a huge position, at which substr would
  // throw. "a.KML" gives ".kml"; "kml" is too short and gives none.
  if (name.size() < 4)
    return std::nullopt;
  const std::string extension = Lower(name.substr(name.size() - 4));
  if (extension == ".kml")
    return PoiFormat::kKml;
  if (extension == ".kmz")
    return PoiFormat::kKmz;
  if (extension == ".gpx")
    return PoiFormat::kGpx;
  return std::nullopt;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // --help and --version count anywhere before "--".
  for (const std::string& arg : args) {
    // Stopping here lets "d -- --help" name a file called --help.
    if (arg == "--")
      break;
    if (arg == "--help" || arg == "--version") {
      CommandLine result;
      result.action = arg == "--help" ? CommandLine::Action::kHelp : CommandLine::Action::kVersion;
      return result;
    }
  }
  CommandLine line;
  // Only the first character decides, so "decode" works like "d"; a missing or empty argument
  // gives '\0', which matches no mode.
  const char mode = args.empty() || args[0].empty() ? '\0' : args[0][0];
  if (mode != 'd' && mode != 'e' && mode != 't')
    return line;  // the usage text
  line.mode = mode;

  // Set by the first "--" and never cleared: each later argument skips the option tests, and even
  // another "--" is taken as FILE.
  bool onlyFiles = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!onlyFiles && arg == "--") {
      onlyFiles = true;
      continue;
    }
    if (!onlyFiles && (arg == "--db" || arg.starts_with("--db="))) {
      if (line.database)
        return Error("--db given twice");
      if (arg == "--db") {
        if (i + 1 == args.size())
          return Error("--db needs a DATABASE");
        // The next argument is consumed as it stands, even when it begins with "-", and the loop
        // does not see it again.
        line.database = args[++i];
      } else {
        // Skips the five characters of "--db=", so "--db=a.db" gives "a.db"; a bare "--db=" leaves
        // an empty name, refused below.
        line.database = arg.substr(5);
      }
      if (line.database->empty())
        return Error("--db needs a DATABASE, not an empty name");
      continue;
    }
    // These names must be tested before the general check for a leading "-", which would report
    // them as unknown. Repeating one is harmless, as it only sets a flag.
    if (!onlyFiles && (arg == "--add" || arg == "--dry-run" || arg == "-n")) {
      if (line.mode != 'e')
        return Error(arg + " is an option of mode e only");
      (arg == "--add" ? line.add : line.dryRun) = true;
      continue;
    }
    // The size test lets a lone "-" through as FILE, the standard stream.
    if (!onlyFiles && arg.size() > 1 && arg[0] == '-')
      return Error("unknown option " + arg + " (igoconv --help lists the options)");
    if (arg.empty())
      return Error("an empty FILE name");
    if (line.file)
      return Error("a second FILE, " + arg + ", after " + *line.file +
                   ": one file per run (igoconv --help)");
    line.file = arg;
  }
  if (!ChooseFormat(line))
    return Error(line.error);
  line.action = CommandLine::Action::kRun;
  return line;
}

std::string HelpText() {
  return kHelp;
}

std::string VersionText() {
  return std::string("igoconv ") + IGOCONV_VERSION + "\n";
}
