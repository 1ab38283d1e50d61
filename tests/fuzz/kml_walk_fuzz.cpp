// Feeds arbitrary bytes through the whole reading side of mode e, without a
// database: the XML reader, then the walk of the document into groups and
// POIs. What the walk builds must be storable: every POI refers to a group
// that exists, and every text fits a record.
// Run: kml_walk_fuzz -close_fd_mask=3 tests/fuzz/corpus/kml_walk

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/globals.h"
#include "codec/poi_label.h"
#include "codec/record_string.h"
#include "convert/kml_pois.h"
#include "convert/kml_walk.h"
#include "text/xml_document.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

bool Storable(const std::optional<std::u16string>& text) {
  return !text || text->size() <= kMaxRecordStringUnits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> buffer(data, data + size);
  buffer.push_back('\0');
  {
    XmlDocument document;
    KmlPois pois;
    if (document.Parse(buffer.data()) == 1 && ImportKmlDocument(*document.root(), pois) == 1) {
      for (const auto& group : gGroups) Check(Storable(group->name));
      PoiLabel label;
      for (std::int32_t i = 0; i < pois.Count(); ++i) {
        pois.Fill(i, label);
        Check(label.groupIndex >= 0 && label.groupIndex < gGroups.Count());
        Check(Storable(label.name) && Storable(label.description));
      }
    }
  }
  gGroups.Clear();
  return 0;
}
