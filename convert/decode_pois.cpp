#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/conversions.h"
#include "db/transaction.h"
#include "files/buffered_output.h"
#include "files/write_output_file.h"
#include "gpx/gpx_waypoint_writer.h"
#include "kml/kml_writer.h"
#include "kml/kmz_writer.h"
#include "pois/export_pois.h"
#include "pois/poi_loader.h"
#include "text/file_messages.h"

namespace {

// Warns of what of the database the file written does not carry back:
// damaged records, and the POIs and groups that an import would drop.
void WarnAboutLoad(const LoadNotes& notes, const std::vector<PoiBucket>& pois,
                   const std::string& file, PoiFormat format, Messages& messages) {
  notes.damagedGroups.Warn(file, messages);
  notes.damagedLabels.Warn(file, messages);
  std::int32_t emptyGroups = 0;
  std::int32_t unshownGroups = 0;
  for (std::size_t i = 0; i < pois.size(); ++i) {
    if (pois[i].Count() != 0)
      continue;
    const bool unshown = i < notes.groupsWithUnshown.size() && notes.groupsWithUnshown[i];
    ++(unshown ? unshownGroups : emptyGroups);
  }
  const std::string leftOut =
      LeftOutMessage(notes.hiddenLabels, notes.deletedLabels, notes.labelsOfMissingGroups,
                     emptyGroups, file, format != PoiFormat::kGpx, unshownGroups);
  if (!leftOut.empty())
    messages.Warning(leftOut);
}

bool WriteDocument(std::FILE* file, PoiFormat format, const PtrList<PoiGroup>& groups,
                   const std::vector<PoiBucket>& pois, Messages& messages) {
  if (format == PoiFormat::kKmz) {
    std::string kml;
    {
      BufferedOutput out(kml);
      AppendKmlDocument(out, groups, pois);
      out.Flush();
    }
    std::string why;
    if (!WriteKmzArchive(file, kml, why)) {
      messages.Error(why);
      return false;
    }
    return true;
  }
  BufferedOutput out(file);
  if (format == PoiFormat::kGpx)
    AppendGpxWaypoints(out, groups, pois);
  else
    AppendKmlDocument(out, groups, pois);
  out.Flush();
  return true;
}

}  // namespace

int DecodePois(PoiDatabase& database, PtrList<PoiGroup>& groups, const NamedFile& output,
               PoiFormat format, Messages& messages) {
  std::vector<PoiBucket> pois;  // by group
  LoadNotes notes;
  {
    // Groups and POIs are read in one read transaction, so that they come
    // from one state of the database even while another program commits
    // to it; it ends (nothing to undo) once both are in memory.
    Transaction snapshot(database);
    if (snapshot.Begin() != 0 || LoadGroups(database, groups, messages, &notes) != 0 ||
        LoadLabels(database, groups, pois, messages, &notes) != 0) {
      messages.Error(CannotRead("the POIs of " + database.name(), database.ErrorMessage()));
      return 0;
    }
  }
  const bool written = WriteOutputFile(
      output, [&](std::FILE* file) { return WriteDocument(file, format, groups, pois, messages); },
      messages, format == PoiFormat::kKmz);
  if (!written)
    return 0;
  WarnAboutLoad(notes, pois, output.name, format, messages);
  return 1;
}

int DecodeToKml(PoiDatabase& database, PtrList<PoiGroup>& groups, Messages& messages) {
  const std::string file = "igo.kml";
  return DecodePois(database, groups, {file, file}, PoiFormat::kKml, messages);
}
