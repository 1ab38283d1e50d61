#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "app/globals.h"
#include "convert/buffered_output.h"
#include "convert/conversions.h"
#include "convert/export_pois.h"
#include "convert/fixed_point.h"
#include "convert/kml_text.h"
#include "convert/label_order.h"
#include "convert/output_file.h"
#include "convert/poi_loader.h"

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

// Writes a text of the document; an absent text stays empty.
void AppendText(BufferedOutput& out, const std::optional<std::u16string>& text) {
  if (text)
    AppendXmlText(out, *text);
}

void AppendDegrees(BufferedOutput& out, std::int32_t fixed) {
  char* at = out.Reserve(kDegreesTextMax);
  out.Commit(at + FormatDegrees(fixed, 6, at));
}

void AppendPlacemark(BufferedOutput& out, const ExportPoi& poi, const TextArena& texts) {
  out.Append("    <Placemark>\n      <name>");
  AppendXmlText(out, texts.View(poi.name));
  out.Append("</name>\n      <description>");
  AppendXmlText(out, texts.View(poi.description));
  out.Append("</description>\n      <Point>\n        <coordinates>");
  AppendDegrees(out, poi.longitude);
  out.Append(",");
  AppendDegrees(out, poi.latitude);
  out.Append(",0</coordinates>\n      </Point>\n    </Placemark>\n");
}

}  // namespace

int DecodeToKml() {
  ExportPoiList list;
  if (LoadGroups() != 0 || LoadLabels(list) != 0) {
    std::fprintf(stderr, "igoconv: cannot read the POIs of igo.db: %s\n",
                 gDatabase.ErrorMessage().c_str());
    return 0;
  }

  OutputFile file(kKmlFile);
  if (!file.Open()) {
    std::fprintf(stderr, "igoconv: %s\n", file.error().c_str());
    return 0;
  }
  BufferedOutput out(file.stream());
  out.Append(kHead);

  const std::int32_t groupCount = gGroups.Count();
  const LabelOrder order = OrderLabelsByGroup(
      groupCount, static_cast<std::int32_t>(list.pois.size()),
      [&](std::int32_t i) { return list.pois[static_cast<std::size_t>(i)].groupIndex; });
  for (std::int32_t group = 0; group < groupCount; ++group) {
    out.Append("  <Folder>\n    <name>");
    AppendText(out, gGroups.At(group)->name);
    out.Append("</name>\n");
    const auto at = static_cast<std::size_t>(group);
    for (std::int32_t i = order.first[at]; i < order.first[at + 1]; ++i)
      AppendPlacemark(
          out, list.pois[static_cast<std::size_t>(order.positions[static_cast<std::size_t>(i)])],
          list.texts);
    out.Append("  </Folder>\n");
  }

  out.Append(kTail);
  out.Flush();
  if (!file.Commit()) {
    std::fprintf(stderr, "igoconv: %s\n", file.error().c_str());
    return 0;
  }
  return 1;
}
