#include <cstdio>
#include <optional>
#include <string>

#include "app/globals.h"
#include "convert/conversions.h"
#include "convert/fixed_point.h"
#include "convert/label_order.h"
#include "convert/output_file.h"
#include "convert/poi_loader.h"
#include "convert/xml_safe_texts.h"
#include "text/utf.h"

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

// Appends a text as UTF-8 with the three characters that would break the
// markup escaped; an absent text stays empty.
void AppendText(std::string& out, const std::optional<std::u16string>& text) {
  if (!text)
    return;
  for (const char c : Utf16ToUtf8(*text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
}

void AppendDegrees(std::string& out, std::int32_t fixed) {
  char text[kDegreesTextMax];
  out.append(text, FormatDegrees(fixed, 6, text));
}

void AppendPlacemark(std::string& out, const PoiLabel& label) {
  out += "    <Placemark>\n      <name>";
  AppendText(out, label.name);
  out += "</name>\n      <description>";
  AppendText(out, label.description);
  out += "</description>\n      <Point>\n        <coordinates>";
  AppendDegrees(out, label.longitude);
  out += ',';
  AppendDegrees(out, label.latitude);
  out += ",0</coordinates>\n      </Point>\n    </Placemark>\n";
}

}  // namespace

namespace {

// Says on standard error what of the database igo.kml does not carry back:
// damaged records, and the POIs and groups that an import would drop.
void WarnAboutLoad(const LoadNotes& notes, const LabelOrder& order) {
  notes.damagedGroups.Warn();
  notes.damagedLabels.Warn();
  std::int32_t emptyGroups = 0;
  for (std::size_t group = 0; group + 1 < order.first.size(); ++group)
    emptyGroups += order.first[group] == order.first[group + 1] ? 1 : 0;
  // POIs with a negative group index are loaded but belong to no group.
  const auto withoutGroup = gLabels.Count() - static_cast<std::int32_t>(order.positions.size());
  const std::string leftOut =
      LeftOutMessage(notes.hiddenLabels, notes.deletedLabels,
                     notes.labelsOfMissingGroups + withoutGroup, emptyGroups);
  if (!leftOut.empty())
    std::fprintf(stderr, "igoconv: warning: %s\n", leftOut.c_str());
}

}  // namespace

int DecodeToKml() {
  LoadNotes notes;
  if (LoadGroups(&notes) != 0 || LoadLabels(&notes) != 0) {
    std::fprintf(stderr, "igoconv: cannot read the POIs of igo.db: %s\n",
                 gDatabase.ErrorMessage().c_str());
    return 0;
  }

  OutputFile file(kKmlFile);
  if (!file.Open()) {
    std::fprintf(stderr, "igoconv: %s\n", file.error().c_str());
    return 0;
  }
  std::FILE* out = file.stream();
  std::fputs(kHead, out);

  ReplaceNonXmlTexts();
  const LabelOrder order = OrderLabelsByGroup();
  std::string text;
  for (std::int32_t group = 0; group < gGroups.Count(); ++group) {
    text = "  <Folder>\n    <name>";
    AppendText(text, gGroups.At(group)->name);
    text += "</name>\n";
    const auto at = static_cast<std::size_t>(group);
    for (std::int32_t i = order.first[at]; i < order.first[at + 1]; ++i)
      AppendPlacemark(text, *gLabels.At(order.positions[static_cast<std::size_t>(i)]));
    text += "  </Folder>\n";
    std::fwrite(text.data(), 1, text.size(), out);
  }

  std::fputs(kTail, out);
  if (!file.Commit()) {
    std::fprintf(stderr, "igoconv: %s\n", file.error().c_str());
    return 0;
  }
  WarnAboutLoad(notes, order);
  return 1;
}
