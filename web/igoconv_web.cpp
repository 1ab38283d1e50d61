// The converter as the page calls it: the module build-web/igoconv.js (with
// igoconv.wasm), made by tools/build-web.sh. Each function runs one of the
// command line's conversions on files of emscripten's file system (FS,
// exported: the page writes igo.db and the files to import there with
// FS.writeFile and reads what an export wrote with FS.readFile), with the
// same checks and the same messages as the command line, and returns the
// command line's exit status: 0 on success, 1 on failure.
//
//   igoconv_open(database, write)                 opens the database and closes it:
//       0 when the conversions can use it (for an import when `write` is not 0)
//   igoconv_export_pois(database, file, format)   igoconv d FILE --db DATABASE
//       format: "kml", "kmz" or "gpx" (not taken from the file's name)
//   igoconv_export_tracks(database, file)         igoconv t FILE --db DATABASE
//   igoconv_import(database, file, add, dryRun)   igoconv e FILE --db DATABASE
//       with --add when `add` is not 0, with --dry-run when `dryRun` is not 0
//   igoconv_messages()                            what the last call said
//
// Names are UTF-8 (ccall's "string" arguments), never "-" (the command
// line's standard input or output, which the page has not). Every call
// opens the database as the command line does (it must exist and be a
// database; an import opens it for writing, an export or a dry run only
// reads it) and closes it before it returns, so the page may read the file
// at once.
//
// igoconv_messages() returns, as JSON text, the messages of the last call in
// their order: [{"kind": "error", "text": "..."}, ...]. The kinds are those
// of the core's channel: "progress" and "notice" (what the command line
// prints on standard output, as it prints it), "warning", "error" and
// "counts" (a line of standard error without "igoconv: " or "igoconv:
// warning: " in front and without its line end). The text stays valid until
// the next call.
//
// From JavaScript (a Web Worker, or node):
//   const igoconv = await createIgoconv();
//   igoconv.FS.writeFile("/igo.db", bytes);
//   const status = igoconv.ccall("igoconv_export_pois", "number",
//                                ["string", "string", "string"], ["/igo.db", "/out.kml", "kml"]);
//   const messages = JSON.parse(igoconv.ccall("igoconv_messages", "string", [], []));
//   const kml = igoconv.FS.readFile("/out.kml");

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <new>
#include <optional>
#include <string>

#include "convert/conversions.h"
#include "convert/failed_import.h"
#include "db/open_database.h"
#include "text/shown_name.h"
#include "web/collected_messages.h"

namespace {

CollectedMessages gMessages;
std::string gMessagesJson;

void Prepare() {
  static bool prepared = false;
  if (!prepared) {
    prepared = true;
    // Emscripten starts with a umask of 0777, which would leave every new
    // file unreadable; 022 as on a usual system.
    umask(022);
    // The random values of new records, as the command line seeds them.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
  }
  gMessages.Clear();
}

NamedFile Named(const char* path) {
  return {path, ShownName(path)};
}

// Opens the database, runs `conversion` on it and says what happened: the
// exit status of the command line.
template <typename Conversion>
int Run(const char* databaseName, DatabaseAccess access, Conversion conversion) {
  Prepare();
  try {
    PoiDatabase database;
    if (OpenDeviceDatabase(database, databaseName, access, gMessages) != DatabaseOpen::kOpen)
      return 1;
    PtrList<PoiGroup> groups;
    return conversion(database, groups) != 0 ? 0 : 1;
  } catch (const std::bad_alloc&) {
    gMessages.Error("out of memory");
    return 1;
  }
}

std::optional<PoiFormat> FormatNamed(const std::string& name) {
  if (name == "kml")
    return PoiFormat::kKml;
  if (name == "kmz")
    return PoiFormat::kKmz;
  if (name == "gpx")
    return PoiFormat::kGpx;
  return std::nullopt;
}

}  // namespace

extern "C" {

int igoconv_open(const char* database, int write) {
  return Run(database, write != 0 ? DatabaseAccess::kWrite : DatabaseAccess::kRead,
             [](PoiDatabase&, PtrList<PoiGroup>&) { return 1; });
}

int igoconv_export_pois(const char* database, const char* file, const char* format) {
  const std::optional<PoiFormat> chosen = FormatNamed(format);
  if (!chosen) {
    Prepare();
    gMessages.Error(std::string("unknown format ") + format + " (kml, kmz or gpx)");
    return 1;
  }
  return Run(database, DatabaseAccess::kRead, [&](PoiDatabase& open, PtrList<PoiGroup>& groups) {
    return DecodePois(open, groups, Named(file), *chosen, gMessages);
  });
}

int igoconv_export_tracks(const char* database, const char* file) {
  return Run(database, DatabaseAccess::kRead, [&](PoiDatabase& open, PtrList<PoiGroup>&) {
    return ExportTracks(open, Named(file), gMessages);
  });
}

int igoconv_import(const char* database, const char* file, int add, int dryRun) {
  ImportOptions options;
  options.add = add != 0;
  options.dryRun = dryRun != 0;
  const DatabaseAccess access = options.dryRun ? DatabaseAccess::kRead : DatabaseAccess::kWrite;
  return Run(database, access, [&](PoiDatabase& open, PtrList<PoiGroup>& groups) {
    const int result = EncodePois(open, groups, Named(file), gMessages, options);
    if (result == 0)
      RollBackFailedImport(open, gMessages);
    return result;
  });
}

const char* igoconv_messages() {
  gMessagesJson = gMessages.Json();
  return gMessagesJson.c_str();
}

}  // extern "C"
