/*
 * Reads the POI table as point features, row by row through the cursor walk_ or singly by row ID;
 * both ways end in Build, which decodes the record and decides whether the layer shows it. The
 * walk opens at the first ReadNext and lasts until Restart closes it. Unfiltered counts and the
 * extent come from the dataset's summary, and transactions and saving are passed on to the
 * dataset.
 */
#include "gdal/igo_poi_layer.h"

#include <span>

#include "codec/fixed_point.h"
#include "codec/poi_label.h"
#include "db/tables.h"
#include "gdal/igo_dataset.h"
#include "gdal/igo_text.h"

IgoPoiLayer::IgoPoiLayer(IgoDataset& dataset) : IgoLayer(dataset, "pois", wkbPoint) {
  OGRFieldDefn name("name", OFTString);
  definition_->AddFieldDefn(&name);
  OGRFieldDefn description("description", OFTString);
  definition_->AddFieldDefn(&description);
  OGRFieldDefn group("group", OFTString);
  definition_->AddFieldDefn(&group);
  OGRFieldDefn hidden("hidden", OFTInteger);
  hidden.SetSubType(OFSTBoolean);
  definition_->AddFieldDefn(&hidden);
}

int IgoPoiLayer::TestCapability(const char* capability) {
  if (EQUAL(capability, OLCRandomRead))
    return TRUE;
  if (EQUAL(capability, OLCFastFeatureCount) || EQUAL(capability, OLCFastGetExtent))
    return m_poFilterGeom == nullptr && m_poAttrQuery == nullptr;
  if (EQUAL(capability, OLCSequentialWrite) || EQUAL(capability, OLCRandomWrite) ||
      EQUAL(capability, OLCDeleteFeature) || EQUAL(capability, OLCTransactions))
    return dataset_.updatable();
  return IgoLayer::TestCapability(capability);
}

// Both go together: with the cursor closed but the flag still set, ReadNext would end at once
// instead of opening the table again.
void IgoPoiLayer::Restart() {
  walk_.Close();
  walkStarted_ = false;
}

void IgoPoiLayer::Invalidate() {
  Restart();
  // EnsureTables prepares a new statement when the next POI is added.
  insert_.reset();
}

OGRFeature* IgoPoiLayer::Build(std::int32_t id, const std::uint8_t* data, std::int32_t size) {
  label_.Read(data, static_cast<std::uint32_t>(size));
  const auto& groups = dataset_.groups();
  // Checked before the index is used on the list below: with 3 groups, 0 to 2 pass and 3 is left
  // out.
  if (label_.groupIndex < 0 || label_.groupIndex >= static_cast<std::int32_t>(groups.size()) ||
      (label_.flags & PoiLabel::kDeletedFlag) != 0)
    return nullptr;
  auto* feature = new OGRFeature(definition_);
  feature->SetFID(id);
  // ShownText repairs the text in place, so it gets the writable units, with the length taken from
  // the view.
  const auto setText = [&](int field, LabelExportFields::Text& text) {
    if (text.view)
      feature->SetField(field,
                        ShownText(std::span<char16_t>(text.units, text.view->size())).c_str());
    else
      feature->SetFieldNull(field);
  };
  setText(kName, label_.name);
  setText(kDescription, label_.description);
  const IgoGroup& group = groups[static_cast<std::size_t>(label_.groupIndex)];
  if (group.name)
    feature->SetField(kGroup, group.name->c_str());
  else
    feature->SetFieldNull(kGroup);
  feature->SetField(kHidden, (label_.flags & PoiLabel::kHiddenFlag) != 0 ? 1 : 0);
  // ISetFeature does the same division to see whether a point has moved, comparing exactly. Keep
  // the two alike, or a feature written back untouched would count as changed.
  SetPoint(*feature, label_.longitude / kUnitsPerDegree, label_.latitude / kUnitsPerDegree);
  return feature;
}

OGRFeature* IgoPoiLayer::ReadNext() {
  if (!walkStarted_) {
    // Set before anything can fail, so that an error is reported once: later calls stop at the
    // unopened cursor below until a restart.
    walkStarted_ = true;
    bool exists = false;
    PoiDatabase& database = dataset_.database();
    if (database.HasTable(kLabelTable, exists) != 0) {
      dataset_.Failed("cannot read the POIs");
      return nullptr;
    }
    if (!exists)
      return nullptr;
    if (walk_.Open(database, kLabelTable) != SQLITE_OK) {
      dataset_.Failed("cannot read the POIs");
      walk_.Close();
      return nullptr;
    }
  }
  if (!walk_)
    return nullptr;
  std::int32_t id = 0;
  std::span<const std::uint8_t> bytes;
  while (true) {
    const int status = walk_.Next(id, bytes);
    if (status != SQLITE_ROW) {
      if (status != SQLITE_DONE)
        dataset_.Failed("cannot read the POIs");
      return nullptr;
    }
    // A row that the layer leaves out is skipped here, because GetNextFeature would take a null as
    // the end of the layer.
    if (OGRFeature* feature = Build(id, bytes.data(), static_cast<std::int32_t>(bytes.size())))
      return feature;
  }
}

OGRFeature* IgoPoiLayer::GetFeature(GIntBig fid) {
  // Row IDs are 32 bits wide here. Without this test the cast below could reach another row:
  // 4294967297 would become 1.
  if (fid < INT32_MIN || fid > INT32_MAX)
    return nullptr;
  std::vector<std::uint8_t> data;
  bool exists = false;
  PoiDatabase& database = dataset_.database();
  if (database.HasTable(kLabelTable, exists) != 0) {
    dataset_.Failed("cannot read the POIs");
    return nullptr;
  }
  if (!exists)
    return nullptr;
  const int status = database.FetchData(kLabelTable, static_cast<std::int32_t>(fid), data);
  if (status != 0) {
    // SQLITE_DONE means that no row has this ID, which is an ordinary answer and no error.
    if (status != SQLITE_DONE)
      dataset_.Failed("cannot read the POIs");
    return nullptr;
  }
  return Build(static_cast<std::int32_t>(fid), data.empty() ? nullptr : data.data(),
               static_cast<std::int32_t>(data.size()));
}

GIntBig IgoPoiLayer::GetFeatureCount(int force) {
  if (m_poFilterGeom != nullptr || m_poAttrQuery != nullptr)
    return OGRLayer::GetFeatureCount(force);
  const IgoPoiSummary* summary = dataset_.PoiSummary();
  // -1 tells a failed read from a layer that has no POIs.
  return summary != nullptr ? summary->count : -1;
}

OGRErr IgoPoiLayer::GetExtent(OGREnvelope* extent, int) {
  const IgoPoiSummary* summary = dataset_.PoiSummary();
  if (summary == nullptr)
    return OGRERR_FAILURE;
  if (summary->count == 0)
    return OGRERR_FAILURE;  // no feature, no extent
  *extent = summary->extent;
  return OGRERR_NONE;
}

OGRErr IgoPoiLayer::SyncToDisk() {
  return dataset_.CommitChanges() ? OGRERR_NONE : OGRERR_FAILURE;
}

OGRErr IgoPoiLayer::StartTransaction() {
  // FALSE is GDAL's force flag: a slow, emulated transaction is not asked for.
  return dataset_.StartTransaction(FALSE);
}

OGRErr IgoPoiLayer::CommitTransaction() {
  return dataset_.CommitTransaction();
}

OGRErr IgoPoiLayer::RollbackTransaction() {
  return dataset_.RollbackTransaction();
}
