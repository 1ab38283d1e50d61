#include "convert/poi_loader.h"

#include <memory>

#include "app/globals.h"
#include "codec/record_extent.h"
#include "db/tables.h"

namespace {

// Blobs are read in place; an empty or NULL DATA column still gives a record
// (all its fields zero), read from a valid address.
const std::uint8_t* BlobOrEmpty(const std::uint8_t* data) {
  static const std::uint8_t kNothing = 0;
  return data != nullptr ? data : &kNothing;
}

}  // namespace

// One select of ID and DATA for the whole table: fetching each row's DATA by
// its ID costs a statement per row, which dominates on large tables.
int LoadGroups(LoadNotes* notes) {
  return gDatabase.ReadTableData(
      kGroupTable, [notes](std::int32_t id, const std::uint8_t* data, std::int32_t size) {
        if (notes != nullptr && !GroupBlobIsWhole(data, static_cast<std::uint32_t>(size)))
          notes->damagedGroups.Add(id);
        auto group = std::make_unique<PoiGroup>();
        group->ReadData(BlobOrEmpty(data), static_cast<std::uint32_t>(size));
        group->rowId = id;
        gGroups.Push(std::move(group));
      });
}

int LoadLabels(LoadNotes* notes) {
  const std::int32_t groupCount = gGroups.Count();
  return gDatabase.ReadTableData(
      kLabelTable,
      [groupCount, notes](std::int32_t id, const std::uint8_t* data, std::int32_t size) {
        if (notes != nullptr && !LabelBlobIsWhole(data, static_cast<std::uint32_t>(size)))
          notes->damagedLabels.Add(id);
        auto label = std::make_unique<PoiLabel>();
        label->ReadData(BlobOrEmpty(data), static_cast<std::uint32_t>(size));
        label->rowId = id;
        // A negative index passes this test; such a POI belongs to no group and
        // is never written.
        if (label->groupIndex >= groupCount) {
          if (notes != nullptr)
            ++notes->labelsOfMissingGroups;
          return;
        }
        if ((label->flags & (PoiLabel::kHiddenFlag | PoiLabel::kDeletedFlag)) != 0) {
          if (notes != nullptr)
            ++((label->flags & PoiLabel::kDeletedFlag) != 0 ? notes->deletedLabels
                                                            : notes->hiddenLabels);
          return;
        }
        gLabels.Push(std::move(label));
      });
}
