#include "convert/poi_loader.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/poi_label.h"
#include "codec/record_extent.h"
#include "codec/record_fields.h"
#include "convert/xml_safe_texts.h"
#include "db/tables.h"

namespace {

// Blobs are read in place; an empty or NULL DATA column still gives a record
// (all its fields zero), read from a valid address.
const std::uint8_t* BlobOrEmpty(const std::uint8_t* data) {
  static const std::uint8_t kNothing = 0;
  return data != nullptr ? data : &kNothing;
}

// Reads a POI blob's fields into a scratch PoiLabel, except its texts, which
// go to scratch units: no heap block per POI.
struct ExportFieldReader : RecordFieldReader {
  struct Text {
    char16_t units[255];
    std::optional<std::u16string_view> view;
  };
  Text* next;  // the slot of the next text: name, then description

  using RecordFieldReader::operator();
  void operator()(std::optional<std::u16string>&) {
    Text& text = *next++;
    const unsigned count = reader.Read8();
    if (count == 0) {
      text.view.reset();
      return;
    }
    // The text ends at its first zero unit; the rest of the count is read
    // and dropped.
    std::size_t length = count;
    for (unsigned i = 0; i < count; ++i) {
      const auto unit = static_cast<char16_t>(reader.Read16());
      text.units[i] = unit;
      if (unit == 0 && length == count)
        length = i;
    }
    text.view.emplace(text.units, length);
  }
};

}  // namespace

// One select of ID and DATA for the whole table: fetching each row's DATA by
// its ID costs a statement per row, which dominates on large tables.
int LoadGroups(PoiDatabase& database, PtrList<PoiGroup>& groups, LoadNotes* notes) {
  return database.ReadTableData(
      kGroupTable, [&groups, notes](std::int32_t id, const std::uint8_t* data, std::int32_t size) {
        if (notes != nullptr && !GroupBlobIsWhole(data, static_cast<std::uint32_t>(size)))
          notes->damagedGroups.Add(id);
        auto group = std::make_unique<PoiGroup>();
        group->ReadData(BlobOrEmpty(data), static_cast<std::uint32_t>(size));
        group->rowId = id;
        XmlTextRepair repair;
        if (group->name)
          repair.Repair(*group->name, "name");
        repair.Warn("group", id);
        groups.Push(std::move(group));
      });
}

int LoadLabels(PoiDatabase& database, const PtrList<PoiGroup>& groups, std::vector<PoiBucket>& pois,
               LoadNotes* notes) {
  pois.clear();
  pois.resize(static_cast<std::size_t>(groups.Count()));
  const std::int32_t groupCount = groups.Count();
  PoiLabel label;  // fixed fields only; its texts stay absent
  ExportFieldReader::Text texts[2];
  return database.ReadTableData(
      kLabelTable, [&](std::int32_t id, const std::uint8_t* data, std::int32_t size) {
        if (notes != nullptr && !LabelBlobIsWhole(data, static_cast<std::uint32_t>(size)))
          notes->damagedLabels.Add(id);
        BitReader reader(
            std::span<const std::uint8_t>(BlobOrEmpty(data), static_cast<std::size_t>(size)));
        reader.Read32();  // the record length
        PoiLabel::Fields(label, ExportFieldReader{{reader}, texts});
        // A POI whose index names no group (too large, or negative) is never
        // written.
        if (label.groupIndex >= groupCount || label.groupIndex < 0) {
          if (notes != nullptr)
            ++notes->labelsOfMissingGroups;
          return;
        }
        if ((label.flags & (PoiLabel::kHiddenFlag | PoiLabel::kDeletedFlag)) != 0) {
          if (notes != nullptr)
            ++((label.flags & PoiLabel::kDeletedFlag) != 0 ? notes->deletedLabels
                                                           : notes->hiddenLabels);
          return;
        }
        XmlTextRepair repair;
        static constexpr const char* kWhat[2] = {"name", "description"};
        for (std::size_t i = 0; i < 2; ++i) {
          if (texts[i].view)
            repair.Repair(std::span<char16_t>(texts[i].units, texts[i].view->size()), kWhat[i]);
        }
        repair.Warn("POI", id);
        pois[static_cast<std::size_t>(label.groupIndex)].Add(
            {id, label.longitude, label.latitude, texts[0].view, texts[1].view});
      });
}
