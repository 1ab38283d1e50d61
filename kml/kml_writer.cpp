/*
 * Writes the export as one KML document: a fixed head, one Folder for each group with a Placemark
 * for each of its POIs, and a fixed tail. The pieces go to the caller's buffer in document order,
 * so the nesting is right only if every opening tag appended here is closed by a later append.
 */
#include <cstdint>
#include <optional>
#include <string_view>

#include "codec/fixed_point.h"
#include "kml/kml_writer.h"
#include "xml/xml_text_writer.h"

namespace {

constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://earth.google.com/kml/2.0\">\n"
    "<Folder>\n"
    "<name>iGO POI</name>\n";
constexpr const char* kTail =
    "</Folder>\n"
    "</kml>\n";

void AppendDegrees(BufferedOutput& out, std::int32_t fixed) {
  // The number is formatted straight into the reserved space, and Commit is given the end of what
  // was written.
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
  // KML coordinates run longitude, latitude, altitude, so this order must stay; the altitude is a
  // constant 0.
  AppendDegrees(out, poi.longitude);
  out.Append(",");
  AppendDegrees(out, poi.latitude);
  out.Append(",0</coordinates>\n      </Point>\n    </Placemark>\n");
}

}  // namespace

void AppendKmlDocument(BufferedOutput& out, const PtrList<PoiGroup>& groups,
                       const std::vector<PoiBucket>& pois) {
  out.Append(kHead);
  for (std::int32_t group = 0; group < groups.Count(); ++group) {
    out.Append("  <Folder>\n    <name>");
    const std::optional<std::u16string>& name = groups.At(group)->name;
    if (name)
      AppendXmlText(out, *name);
    out.Append("</name>\n");
    // Buckets are matched to groups by index, so `pois` needs at least groups.Count() entries.
    pois[static_cast<std::size_t>(group)].ForEach(
        [&](const ExportPoi& poi) { AppendPlacemark(out, poi); });
    out.Append("  </Folder>\n");
  }
  out.Append(kTail);
}
