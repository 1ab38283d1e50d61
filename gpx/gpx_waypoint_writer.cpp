/*
 * Builds a whole GPX document of waypoints in a buffered output: the fixed head, the POIs group by
 * group, then the closing tag. A group's index also picks its bucket in the list of POIs, and its
 * name is handed down to be written as the type of each of its waypoints. Names and texts go
 * through AppendXmlText, while tags and coordinates are appended as they are.
 */
#include <cstdint>
#include <optional>
#include <string_view>

#include "codec/fixed_point.h"
#include "gpx/gpx_waypoint_writer.h"
#include "xml/xml_text_writer.h"

namespace {

constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
    "  version=\"1.1\" creator=\"igoconv\"\n"
    "  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    "  xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
    "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n"
    "<metadata>\n"
    "  <name>iGO POI</name>\n"
    "</metadata>\n";
constexpr const char* kTail = "</gpx>\n";

// 180 degrees east, which GPX writes as 180 degrees west: its longitudes
// run from -180 up to, but not including, 180.
constexpr std::int32_t kLongitude180 = 180 * 8388608;

// The number is formatted directly in the buffer: Reserve makes room for the longest text, and
// Commit is given the end of what was really written.
void AppendDegrees(BufferedOutput& out, std::int32_t fixed) {
  char* at = out.Reserve(kDegreesTextMax);
  out.Commit(at + FormatDegrees(fixed, 8, at));
}

void AppendWaypoint(BufferedOutput& out, const ExportPoi& poi,
                    const std::optional<std::u16string>& group) {
  out.Append("<wpt lat=\"");
  AppendDegrees(out, poi.latitude);
  out.Append("\" lon=\"");
  // Just the exact value is turned round: 180 * 8388608 = 1509949440 becomes -1509949440, the same
  // meridian. It fits in 32 bits, as does its negative.
  AppendDegrees(out, poi.longitude == kLongitude180 ? -kLongitude180 : poi.longitude);
  out.Append("\">\n  <name>");
  if (poi.name)
    AppendXmlText(out, *poi.name);
  out.Append("</name>\n");
  // A text ends at its first zero unit, as the KML shows it.
  if (poi.description && !poi.description->empty() && poi.description->front() != 0) {
    out.Append("  <desc>");
    AppendXmlText(out, *poi.description);
    out.Append("</desc>\n");
  }
  // The type is written even when the group has no name. The import takes an empty type for a
  // nameless group, but a missing one for the document's group, so leaving it out would move the
  // POI.
  out.Append("  <type>");
  if (group)
    AppendXmlText(out, *group);
  out.Append("</type>\n</wpt>\n");
}

}  // namespace

void AppendGpxWaypoints(BufferedOutput& out, const PtrList<PoiGroup>& groups,
                        const std::vector<PoiBucket>& pois) {
  out.Append(kHead);
  for (std::int32_t group = 0; group < groups.Count(); ++group) {
    const std::optional<std::u16string>& name = groups.At(group)->name;
    // There must be a bucket for every group, since the index is not checked.
    pois[static_cast<std::size_t>(group)].ForEach(
        [&](const ExportPoi& poi) { AppendWaypoint(out, poi, name); });
  }
  out.Append(kTail);
}
