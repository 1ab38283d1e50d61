#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/buffered_output.h"
#include "convert/conversions.h"
#include "convert/export_pois.h"
#include "convert/fixed_point.h"
#include "convert/poi_loader.h"
#include "convert/write_output_file.h"
#include "convert/xml_text_writer.h"
#include "db/transaction.h"

namespace {

constexpr const char* kKmlFile = "igo.kml";

constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://earth.google.com/kml/2.0\">\n"
    "<Folder>\n"
    "<name>iGO POI</name>\n";
constexpr const char* kTail =
    "</Folder>\n"
    "</kml>\n";

void AppendDegrees(BufferedOutput& out, std::int32_t fixed) {
  char* at = out.Reserve(kDegreesTextMax);
  out.Commit(at + FormatDegrees(fixed, 6, at));
}

// Writes a text of the document; an absent text stays empty.
void AppendText(BufferedOutput& out, const std::optional<std::u16string_view>& text) {
  if (text)
    AppendXmlText(out, *text);
}

void AppendPlacemark(BufferedOutput& out, const ExportPoi& poi) {
  out.Append("    <Placemark>\n      <name>");
  AppendText(out, poi.name);
  out.Append("</name>\n      <description>");
  AppendText(out, poi.description);
  out.Append("</description>\n      <Point>\n        <coordinates>");
  AppendDegrees(out, poi.longitude);
  out.Append(",");
  AppendDegrees(out, poi.latitude);
  out.Append(",0</coordinates>\n      </Point>\n    </Placemark>\n");
}

// Says on standard error what of the database igo.kml does not carry back:
// damaged records, and the POIs and groups that an import would drop.
void WarnAboutLoad(const LoadNotes& notes, const std::vector<PoiBucket>& pois) {
  notes.damagedGroups.Warn();
  notes.damagedLabels.Warn();
  std::int32_t emptyGroups = 0;
  for (const PoiBucket& bucket : pois) emptyGroups += bucket.Count() == 0 ? 1 : 0;
  const std::string leftOut = LeftOutMessage(notes.hiddenLabels, notes.deletedLabels,
                                             notes.labelsOfMissingGroups, emptyGroups);
  if (!leftOut.empty())
    std::fprintf(stderr, "igoconv: warning: %s\n", leftOut.c_str());
}

}  // namespace

int DecodeToKml(PoiDatabase& database, PtrList<PoiGroup>& groups) {
  std::vector<PoiBucket> pois;  // by group
  LoadNotes notes;
  {
    // Groups and POIs are read in one read transaction, so that they come
    // from one state of the database even while another program commits
    // to it; it ends (nothing to undo) once both are in memory.
    Transaction snapshot(database);
    if (snapshot.Begin() != 0 || LoadGroups(database, groups, &notes) != 0 ||
        LoadLabels(database, groups, pois, &notes) != 0) {
      std::fprintf(stderr, "igoconv: cannot read the POIs of igo.db: %s\n",
                   database.ErrorMessage().c_str());
      return 0;
    }
  }

  const bool written = WriteOutputFile(kKmlFile, [&](std::FILE* file) {
    BufferedOutput out(file);
    out.Append(kHead);
    for (std::int32_t group = 0; group < groups.Count(); ++group) {
      out.Append("  <Folder>\n    <name>");
      const std::optional<std::u16string>& name = groups.At(group)->name;
      if (name)
        AppendXmlText(out, *name);
      out.Append("</name>\n");
      pois[static_cast<std::size_t>(group)].ForEach(
          [&](const ExportPoi& poi) { AppendPlacemark(out, poi); });
      out.Append("  </Folder>\n");
    }
    out.Append(kTail);
    out.Flush();
    return true;
  });
  if (!written)
    return 0;
  WarnAboutLoad(notes, pois);
  return 1;
}
