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

namespace {

// Says on standard error what of the database the file written does not
// carry back: damaged records, and the POIs and groups that an import would
// drop.
void WarnAboutLoad(const LoadNotes& notes, const std::vector<PoiBucket>& pois,
                   const std::string& file, PoiFormat format) {
  notes.damagedGroups.Warn(file);
  notes.damagedLabels.Warn(file);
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
    std::fprintf(stderr, "igoconv: warning: %s\n", leftOut.c_str());
}

bool WriteDocument(std::FILE* file, PoiFormat format, const PtrList<PoiGroup>& groups,
                   const std::vector<PoiBucket>& pois) {
  if (format == PoiFormat::kKmz) {
    std::string kml;
    {
      BufferedOutput out(kml);
      AppendKmlDocument(out, groups, pois);
      out.Flush();
    }
    std::string why;
    if (!WriteKmzArchive(file, kml, why)) {
      std::fprintf(stderr, "igoconv: %s\n", why.c_str());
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
    if (snapshot.Begin() != 0 || LoadGroups(database, groups, &notes) != 0 ||
        LoadLabels(database, groups, pois, &notes) != 0) {
      messages.Error("cannot read the POIs of " + database.name() + ": " + database.ErrorMessage());
      return 0;
    }
  }
  const bool written = WriteOutputFile(
      output, [&](std::FILE* file) { return WriteDocument(file, format, groups, pois); },
      format == PoiFormat::kKmz);
  if (!written)
    return 0;
  WarnAboutLoad(notes, pois, output.name, format);
  return 1;
}

int DecodeToKml(PoiDatabase& database, PtrList<PoiGroup>& groups, Messages& messages) {
  const std::string file = "igo.kml";
  return DecodePois(database, groups, {file, file}, PoiFormat::kKml, messages);
}
