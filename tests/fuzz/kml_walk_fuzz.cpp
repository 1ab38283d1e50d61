// Feeds arbitrary bytes through the whole reading side of mode e, without a
// database: the stream reader, then the walk of the document (KML, or GPX
// waypoints, which are walked from the tree reader's tree) into groups and
// POIs. What the walk builds must be storable: every POI refers to a group
// that exists, and every text fits a record.
// Run: kml_walk_fuzz -close_fd_mask=3 tests/fuzz/corpus/kml_walk

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "codec/record_string.h"
#include "db/ptr_list.h"
#include "gpx/gpx_import.h"
#include "kml/kml_stream_walk.h"
#include "pois/import_pois.h"
#include "text/messages.h"
#include "xml/xml_stream_reader.h"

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
  // As mode e reads it: in chunks, from a text the POIs do not refer to.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const KmlOpener open = [&text]() -> std::optional<XmlStreamReader::Source> {
    return XmlStreamReader::Source(
        [&text, at = std::size_t{0}](std::span<char> out) mutable -> std::ptrdiff_t {
          const std::size_t n = std::min({out.size(), text.size() - at, std::size_t{7}});
          std::memcpy(out.data(), text.data() + at, n);
          at += n;
          return static_cast<std::ptrdiff_t>(n);
        });
  };
  PtrList<PoiGroup> groups;
  DocumentPois pois;
  const std::string file = "fuzz.kml";
  SilentMessages messages;
  const KmlStreamResult streamed = ImportKmlStream(open, file, file, groups, pois, messages);
  bool walked = streamed == KmlStreamResult::kOk;
  if (streamed == KmlStreamResult::kGpx) {
    DocumentText document{text, "fuzz.gpx", "fuzz.gpx"};
    walked = ImportGpxText(document, groups, pois, messages) == ImportStatus::kOk;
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
  // The walk in a second pass gives the same groups and POIs.
  PtrList<PoiGroup> groupsAgain;
  DocumentPois poisAgain;
  Check(ImportKmlStream(open, file, file, groupsAgain, poisAgain, messages, nullptr, true) ==
        streamed);
  if (streamed == KmlStreamResult::kOk) {
    Check(groupsAgain.Count() == groups.Count() && poisAgain.Count() == pois.Count());
    Check(poisAgain.FoldersWithoutPois() == pois.FoldersWithoutPois());
    for (std::int32_t i = 0; i < groups.Count(); ++i)
      Check(groups.At(i)->name == groupsAgain.At(i)->name);
    PoiLabel first;
    PoiLabel second;
    for (std::int32_t i = 0; i < pois.Count(); ++i) {
      pois.Fill(i, first);
      poisAgain.Fill(i, second);
      Check(first.groupIndex == second.groupIndex && first.name == second.name &&
            first.description == second.description && first.longitude == second.longitude &&
            first.latitude == second.latitude && pois.Written(i) == poisAgain.Written(i));
    }
  }
  return 0;
}
