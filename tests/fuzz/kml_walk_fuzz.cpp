// Feeds arbitrary bytes through the whole reading side of mode e, without a
// database: the XML reader, then the walk of the document (KML, or GPX
// waypoints) into groups and POIs. What the walk builds must be storable: every POI refers to a
// group that exists, and every text fits a record. Run: kml_walk_fuzz -close_fd_mask=3
// tests/fuzz/corpus/kml_walk

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "codec/record_string.h"
#include "convert/gpx_walk.h"
#include "convert/kml_pois.h"
#include "convert/kml_walk.h"
#include "db/ptr_list.h"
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
  // As mode e holds them: the text decoded in place, and the tree freed
  // before the POIs' texts are read.
  std::string text(reinterpret_cast<const char*>(data), size);
  PtrList<PoiGroup> groups;
  KmlPois pois;
  std::deque<std::string> decodedTexts;
  bool walked = false;
  const std::string file = "fuzz.kml";
  {
    XmlDocument document;
    if (document.ParseInPlace(text) == 1) {
      const XmlNode& root = *document.root();
      walked = root.LocalName() == "gpx"
                   ? ImportGpxDocument(root, text, "fuzz.gpx", "fuzz.gpx", groups, pois) == 1
                   : ImportKmlDocument(root, groups, pois, file) == 1;
    }
    document.ReleaseDecodedTexts(decodedTexts);
  }
  if (walked) {
    for (const auto& group : groups) Check(Storable(group->name));
    PoiLabel label;
    for (std::int32_t i = 0; i < pois.Count(); ++i) {
      pois.Fill(i, label);
      Check(label.groupIndex >= 0 && label.groupIndex < groups.Count());
      Check(Storable(label.name) && Storable(label.description));
    }
  }
  return 0;
}
