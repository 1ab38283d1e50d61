#include "pois/poi_loader.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/label_export_fields.h"
#include "codec/poi_label.h"
#include "codec/record_extent.h"
#include "db/tables.h"
#include "xml/xml_safe_texts.h"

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
int LoadGroups(PoiDatabase& database, PtrList<PoiGroup>& groups, Messages& messages,
               LoadNotes* notes) {
  return database.ReadTableData(
      kGroupTable, [&](std::int32_t id, const std::uint8_t* data, std::int32_t size) {
        if (notes != nullptr && !GroupBlobIsWhole(data, static_cast<std::uint32_t>(size)))
          notes->damagedGroups.Add(id);
        auto group = std::make_unique<PoiGroup>();
        group->ReadData(BlobOrEmpty(data), static_cast<std::uint32_t>(size));
        group->rowId = id;
        XmlTextRepair repair;
        if (group->name)
          repair.Repair(*group->name, "name");
        repair.Warn("group", id, messages);
        groups.Push(std::move(group));
      });
}

int LoadLabels(PoiDatabase& database, const PtrList<PoiGroup>& groups, std::vector<PoiBucket>& pois,
               Messages& messages, LoadNotes* notes) {
  pois.clear();
  pois.resize(static_cast<std::size_t>(groups.Count()));
  const std::int32_t groupCount = groups.Count();
  LabelExportFields label;  // read in place: no heap block per POI
  return database.ReadTableData(kLabelTable, [&](std::int32_t id, const std::uint8_t* data,
                                                 std::int32_t size) {
    if (notes != nullptr && !LabelBlobIsWhole(data, static_cast<std::uint32_t>(size)))
      notes->damagedLabels.Add(id);
    label.Read(data, static_cast<std::uint32_t>(size));
    // A POI whose index names no group (too large, or negative) is never
    // written.
    if (label.groupIndex >= groupCount || label.groupIndex < 0) {
      if (notes != nullptr)
        ++notes->labelsOfMissingGroups;
      return;
    }
    if ((label.flags & (PoiLabel::kHiddenFlag | PoiLabel::kDeletedFlag)) != 0) {
      if (notes != nullptr) {
        ++((label.flags & PoiLabel::kDeletedFlag) != 0 ? notes->deletedLabels
                                                       : notes->hiddenLabels);
        notes->groupsWithUnshown.resize(static_cast<std::size_t>(groupCount), false);
        notes->groupsWithUnshown[static_cast<std::size_t>(label.groupIndex)] = true;
      }
      return;
    }
    XmlTextRepair repair;
    if (label.name.view)
      repair.Repair(std::span<char16_t>(label.name.units, label.name.view->size()), "name");
    if (label.description.view)
      repair.Repair(std::span<char16_t>(label.description.units, label.description.view->size()),
                    "description");
    repair.Warn("POI", id, messages);
    pois[static_cast<std::size_t>(label.groupIndex)].Add(
        {id, label.longitude, label.latitude, label.name.view, label.description.view});
  });
}
