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
// For the page's map and editor:
//   igoconv_load(database)                        reads what the map shows (web/map_data.h),
//       kept until the next load; then:
//     igoconv_status_line()                       "12 POIs in 3 groups, 2 tracks" ...
//     igoconv_groups_json() [{"index","rowId","name","shown","hidden","deleted"}]
//     igoconv_poi_count()                         the POI rows
//     igoconv_poi_column(c)                       address of an int32 array of them: 0 row ID,
//                                                 1 group index, 2 longitude, 3 latitude
//                                                 (degrees * 2^23), 4 state (MapData's bits)
//     igoconv_poi_texts(), igoconv_poi_text_ends()  their texts (UTF-8) and the uint32 ends
//     igoconv_tracks_json() [{"rowId","start","end","segments":[[first,count]]}]
//     igoconv_track_points(), igoconv_track_point_count()  int32 longitude, latitude pairs
//   igoconv_edit_begin()                          forgets the edits queued
//   igoconv_edit_poi(rowId, name, description, position, group)   queues a change of a POI:
//       a null text or position, or the group -1, leaves that field as it is
//   igoconv_edit_delete(rowId)                    queues a deletion
//   igoconv_edit_add_group(name)                  queues a new group; returns its index
//   igoconv_edit_add(group, name, description, position)          queues a new POI
//   igoconv_edit_commit(database)                 applies what is queued, all or nothing
//       (pois/poi_edits.h), and forgets it
//   igoconv_preview(database, file, add)          igoconv e FILE --db DATABASE --dry-run [--add],
//       noting every POI it would add, change and delete; then:
//     igoconv_preview_json()                      {"added":[...],"changed":[...],"deleted":[IDs]},
//       each POI {"rowId","group","name","description","lon","lat"} (degrees * 2^23)
//   Addresses are byte offsets into the module's memory (HEAPU8), valid until
//   the next call that loads or allocates.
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
#include "pois/import_changes.h"
#include "pois/poi_edits.h"
#include "text/file_messages.h"
#include "text/shown_name.h"
#include "text/utf.h"
#include "web/collected_messages.h"
#include "web/json_text.h"
#include "web/map_data.h"

namespace {

CollectedMessages gMessages;
std::string gMessagesJson;
MapData gMap;
std::string gText;  // the last text handed over
PoiEdits gEdits;
ImportChanges gChanges;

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

const char* HandOver(std::string text) {
  gText = std::move(text);
  return gText.c_str();
}

std::optional<std::string> TextOrNone(const char* text) {
  return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

std::optional<std::string> Utf8OrNone(const std::optional<std::u16string>& text) {
  return text ? std::optional<std::string>(Utf16ToUtf8(*text)) : std::nullopt;
}

void AppendChangedPoi(std::string& json, const ImportChanges::Poi& poi) {
  json += "{\"rowId\":" + std::to_string(poi.rowId) + ",\"group\":";
  AppendJsonStringOrNull(json, Utf8OrNone(poi.group));
  json += ",\"name\":";
  AppendJsonStringOrNull(json, Utf8OrNone(poi.name));
  json += ",\"description\":";
  AppendJsonStringOrNull(json, Utf8OrNone(poi.description));
  json += ",\"lon\":" + std::to_string(poi.longitude) + ",\"lat\":" + std::to_string(poi.latitude) +
          '}';
}

std::string ChangesJson(const ImportChanges& changes) {
  std::string json = "{\"added\":[";
  for (std::size_t i = 0; i < changes.added.size(); ++i) {
    if (i != 0)
      json += ',';
    AppendChangedPoi(json, changes.added[i]);
  }
  json += "],\"changed\":[";
  for (std::size_t i = 0; i < changes.changed.size(); ++i) {
    if (i != 0)
      json += ',';
    AppendChangedPoi(json, changes.changed[i]);
  }
  json += "],\"deleted\":[";
  for (std::size_t i = 0; i < changes.deleted.size(); ++i) {
    if (i != 0)
      json += ',';
    json += std::to_string(changes.deleted[i]);
  }
  return json + "]}";
}

// The address of `data` in the module's memory, for the page.
template <typename T>
std::uintptr_t Address(const T* data) {
  return reinterpret_cast<std::uintptr_t>(data);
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

int igoconv_load(const char* database) {
  return Run(database, DatabaseAccess::kRead, [](PoiDatabase& open, PtrList<PoiGroup>&) {
    if (gMap.Load(open) == 0)
      return 1;
    gMessages.Error(CannotRead("the POIs of " + open.name(), open.ErrorMessage()));
    gMap = MapData();
    return 0;
  });
}

const char* igoconv_status_line() {
  return HandOver(gMap.StatusLine());
}

const char* igoconv_groups_json() {
  return HandOver(gMap.GroupsJson());
}

int igoconv_poi_count() {
  return gMap.PoiCount();
}

std::uintptr_t igoconv_poi_column(int column) {
  if (column < 0 || column >= MapData::kColumns)
    return 0;
  return Address(gMap.PoiColumn(static_cast<MapData::Column>(column)));
}

std::uintptr_t igoconv_poi_texts() {
  return Address(gMap.Texts().data());
}

std::uintptr_t igoconv_poi_text_ends() {
  return Address(gMap.TextEnds().data());
}

const char* igoconv_tracks_json() {
  return HandOver(gMap.TracksJson());
}

std::uintptr_t igoconv_track_points() {
  return Address(gMap.TrackPoints().data());
}

int igoconv_track_point_count() {
  return static_cast<int>(gMap.TrackPoints().size() / 2);
}

void igoconv_edit_begin() {
  gEdits.Clear();
}

void igoconv_edit_poi(int rowId, const char* name, const char* description, const char* position,
                      int group) {
  gEdits.Edit({rowId, TextOrNone(name), TextOrNone(description), TextOrNone(position),
               group >= 0 ? std::optional<std::int32_t>(group) : std::nullopt});
}

void igoconv_edit_delete(int rowId) {
  gEdits.Delete(rowId);
}

int igoconv_edit_add_group(const char* name) {
  // The groups loaded are those of the table the edits go to.
  return static_cast<int>(gMap.GroupCount()) + gEdits.AddGroup(name);
}

void igoconv_edit_add(int group, const char* name, const char* description, const char* position) {
  gEdits.Add({group, name, description, position});
}

int igoconv_edit_commit(const char* database) {
  const int status =
      Run(database, DatabaseAccess::kWrite, [](PoiDatabase& open, PtrList<PoiGroup>&) {
        return ApplyPoiEdits(open, gEdits, gMessages) == ImportStatus::kOk ? 1 : 0;
      });
  gEdits.Clear();
  return status;
}

int igoconv_preview(const char* database, const char* file, int add) {
  gChanges.Clear();
  ImportOptions options;
  options.add = add != 0;
  options.dryRun = true;
  options.changes = &gChanges;
  return Run(database, DatabaseAccess::kRead, [&](PoiDatabase& open, PtrList<PoiGroup>& groups) {
    const int result = EncodePois(open, groups, Named(file), gMessages, options);
    if (result == 0)
      gChanges.Clear();
    return result;
  });
}

const char* igoconv_preview_json() {
  return HandOver(ChangesJson(gChanges));
}

const char* igoconv_messages() {
  gMessagesJson = gMessages.Json();
  return gMessagesJson.c_str();
}

}  // extern "C"
