// The changes that the layer pois takes: new POIs made as mode e's --add
// makes them, changed POIs edited field by field as the update edits a row,
// and deleted POIs.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "codec/fixed_point.h"
#include "codec/poi_label.h"
#include "db/row_statements.h"
#include "db/tables.h"
#include "gdal/igo_dataset.h"
#include "gdal/igo_poi_layer.h"
#include "gdal/igo_text.h"
#include "pois/poi_store.h"
#include "pois/storable_text.h"

namespace {

// The fixed-point position of a feature's point: false, with a GDAL error,
// when the feature's geometry is not a point on the globe. A feature
// without geometry gives false without an error when `required` is false.
bool PointPosition(OGRFeature& feature, const std::string& file, bool required,
                   std::int32_t& longitude, std::int32_t& latitude) {
  const OGRGeometry* geometry = feature.GetGeometryRef();
  if (geometry == nullptr) {
    if (required)
      CPLError(CE_Failure, CPLE_AppDefined,
               "%s: a POI needs a point, and the feature has no geometry", file.c_str());
    return false;
  }
  if (wkbFlatten(geometry->getGeometryType()) != wkbPoint || geometry->IsEmpty()) {
    CPLError(CE_Failure, CPLE_AppDefined,
             "%s: the layer pois holds points only, and the feature's geometry is a %s",
             file.c_str(), geometry->IsEmpty() ? "empty geometry" : geometry->getGeometryName());
    return false;
  }
  const auto* point = geometry->toPoint();
  const double x = point->getX();
  const double y = point->getY();
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 180 || std::fabs(y) > 90) {
    CPLError(CE_Failure, CPLE_AppDefined,
             "%s: the point %.10g,%.10g is not on the globe (longitude -180 to 180, latitude "
             "-90 to 90)",
             file.c_str(), x, y);
    return false;
  }
  longitude = DegreesToFixedNearest(x);
  latitude = DegreesToFixedNearest(y);
  return true;
}

// A text field as it is given: none when unset or null.
std::optional<std::string> FieldText(OGRFeature& feature, int field) {
  if (!feature.IsFieldSetAndNotNull(field))
    return std::nullopt;
  return std::string(feature.GetFieldAsString(field));
}

std::optional<std::u16string> Stored(const std::optional<std::string>& text,
                                     const std::string& what, Messages& messages) {
  if (!text)
    return std::nullopt;
  return StoredText(*text, what, messages);
}

// The shown form of a stored text: as the layer reads it.
std::optional<std::string> Shown(const std::optional<std::u16string>& text) {
  if (!text)
    return std::nullopt;
  return ShownText(*text);
}

}  // namespace

OGRErr IgoPoiLayer::EnsureTables() {
  PoiDatabase& database = dataset_.database();
  for (const char* table : {kGroupTable, kLabelTable}) {
    bool exists = false;
    if (database.HasTable(table, exists) != 0 || (!exists && database.CreateTable(table) != 0))
      return dataset_.Failed("cannot create the POI tables");
  }
  if (!insert_) {
    insert_.emplace();
    if (insert_->Prepare(database, kLabelTable) != 0) {
      insert_.reset();
      return dataset_.Failed("cannot write the POIs");
    }
  }
  return OGRERR_NONE;
}

OGRErr IgoPoiLayer::ReadStored(GIntBig fid, std::int32_t& id, PoiLabel& label,
                               std::vector<std::uint8_t>& data) {
  if (fid < INT32_MIN || fid > INT32_MAX || fid == OGRNullFID)
    return OGRERR_NON_EXISTING_FEATURE;
  id = static_cast<std::int32_t>(fid);
  PoiDatabase& database = dataset_.database();
  bool exists = false;
  if (database.HasTable(kLabelTable, exists) != 0)
    return dataset_.Failed("cannot read the POI");
  if (!exists)
    return OGRERR_NON_EXISTING_FEATURE;
  const int status = database.FetchData(kLabelTable, id, data);
  if (status == SQLITE_DONE)
    return OGRERR_NON_EXISTING_FEATURE;
  if (status != 0)
    return dataset_.Failed("cannot read the POI");
  static const std::uint8_t kNothing = 0;
  label.ReadData(data.empty() ? &kNothing : data.data(), static_cast<std::uint32_t>(data.size()));
  // Only the rows that the layer shows can be changed or deleted.
  const bool shown = label.groupIndex >= 0 &&
                     label.groupIndex < static_cast<std::int32_t>(dataset_.groups().size()) &&
                     (label.flags & PoiLabel::kDeletedFlag) == 0;
  return shown ? OGRERR_NONE : OGRERR_NON_EXISTING_FEATURE;
}

OGRErr IgoPoiLayer::ICreateFeature(OGRFeature* feature) {
  if (!dataset_.updatable())
    return RefuseChange();
  const std::string& file = dataset_.fileName();
  std::int32_t longitude = 0;
  std::int32_t latitude = 0;
  if (!PointPosition(*feature, file, true, longitude, latitude))
    return OGRERR_FAILURE;
  if (const OGRErr error = EnsureTables(); error != OGRERR_NONE)
    return error;
  std::optional<std::string> group = FieldText(*feature, kGroup);
  if (!group || group->empty())
    group = kDefaultGroup;
  const std::int32_t groupIndex = dataset_.GroupIndexFor(*group);
  if (groupIndex < 0)
    return OGRERR_FAILURE;
  const std::optional<std::string> name = FieldText(*feature, kName);
  const std::string which = "a new POI" + (name ? " " + Shown(*name) : std::string());
  std::optional<std::u16string> description =
      Stored(FieldText(*feature, kDescription), "the description of " + which, dataset_.messages());
  if (!description)
    description.emplace();  // as an import stores a POI without description
  PoiLabel label;
  label.InitNew(groupIndex, Stored(name, "the name of " + which, dataset_.messages()),
                std::move(description), longitude, latitude);
  if (feature->IsFieldSetAndNotNull(kHidden) && feature->GetFieldAsInteger(kHidden) != 0)
    label.flags |= PoiLabel::kHiddenFlag;
  // The failure is said once, as a GDAL error, below.
  SilentMessages unsaid;
  if (SaveLabel(dataset_.database(), label, *insert_, unsaid) != ImportStatus::kOk)
    return dataset_.Failed("cannot add the POI");
  feature->SetFID(label.rowId);
  dataset_.Changed();
  return OGRERR_NONE;
}

OGRErr IgoPoiLayer::ISetFeature(OGRFeature* feature) {
  if (!dataset_.updatable())
    return RefuseChange();
  const std::string& file = dataset_.fileName();
  std::int32_t id = 0;
  PoiLabel label;
  std::vector<std::uint8_t> data;
  if (const OGRErr read = ReadStored(feature->GetFID(), id, label, data); read != OGRERR_NONE)
    return read;

  // Each field that differs from what the layer shows of the row is
  // changed; every other field and byte of the record stays.
  bool changed = false;
  for (const Field field : {kName, kDescription}) {
    if (!feature->IsFieldSet(field))
      continue;
    std::optional<std::u16string>& text = field == kName ? label.name : label.description;
    const std::optional<std::string> given = FieldText(*feature, field);
    if (given != Shown(text)) {
      text = Stored(
          given,
          (field == kName ? "the name of POI " : "the description of POI ") + std::to_string(id),
          dataset_.messages());
      changed = true;
    }
  }
  if (const std::optional<std::string> group = FieldText(*feature, kGroup)) {
    const IgoGroup& stored = dataset_.groups()[static_cast<std::size_t>(label.groupIndex)];
    if (group != stored.name) {
      const std::int32_t groupIndex = dataset_.GroupIndexFor(*group);
      if (groupIndex < 0)
        return OGRERR_FAILURE;
      label.groupIndex = groupIndex;
      changed = true;
    }
  }
  if (feature->IsFieldSetAndNotNull(kHidden)) {
    const bool hidden = feature->GetFieldAsInteger(kHidden) != 0;
    if (hidden != ((label.flags & PoiLabel::kHiddenFlag) != 0)) {
      label.flags ^= PoiLabel::kHiddenFlag;
      changed = true;
    }
  }
  if (feature->GetGeometryRef() != nullptr) {
    const auto* point = feature->GetGeometryRef();
    // A point at exactly the stored position is no change (no rounding).
    const bool same = wkbFlatten(point->getGeometryType()) == wkbPoint && !point->IsEmpty() &&
                      point->toPoint()->getX() == label.longitude / kUnitsPerDegree &&
                      point->toPoint()->getY() == label.latitude / kUnitsPerDegree;
    if (!same) {
      std::int32_t longitude = 0;
      std::int32_t latitude = 0;
      if (!PointPosition(*feature, file, false, longitude, latitude))
        return OGRERR_FAILURE;
      label.longitude = longitude;
      label.latitude = latitude;
      changed = true;
    }
  }
  if (!changed)
    return OGRERR_NONE;

  // Packed over the stored bytes, so that a record whose length does not
  // change keeps its padding; F1 follows the group index, F2 and HDR stay.
  std::array<std::uint8_t, kRecordBufferSize> buffer{};
  std::copy_n(data.begin(), std::min(data.size(), buffer.size()), buffer.begin());
  const std::int32_t size = label.WriteData(buffer.data(), kRecordBufferSize);
  RowUpdate update;
  if (update.Prepare(dataset_.database(), kLabelTable) != 0 ||
      update.Update(id, label.groupIndex, buffer.data(), size) != 0)
    return dataset_.Failed("cannot change the POI");
  dataset_.Changed();
  return OGRERR_NONE;
}

OGRErr IgoPoiLayer::DeleteFeature(GIntBig fid) {
  if (!dataset_.updatable())
    return RefuseChange();
  std::int32_t id = 0;
  PoiLabel label;
  std::vector<std::uint8_t> data;
  if (const OGRErr read = ReadStored(fid, id, label, data); read != OGRERR_NONE)
    return read;
  if (dataset_.database().DeleteRow(kLabelTable, id) != 0)
    return dataset_.Failed("cannot delete the POI");
  dataset_.Changed();
  return OGRERR_NONE;
}
