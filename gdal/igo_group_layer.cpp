/*
 * Serves the group list that the dataset holds in memory, without a database walk of its own. An
 * index into that list is the read position, and the same index finds the group's POI count in the
 * summary. ReadNext and GetFeature differ only in how they choose the index; Build makes the
 * feature for both.
 */
#include "gdal/igo_group_layer.h"

#include "gdal/igo_dataset.h"

IgoGroupLayer::IgoGroupLayer(IgoDataset& dataset) : IgoLayer(dataset, "groups", wkbNone) {
  OGRFieldDefn name("name", OFTString);
  definition_->AddFieldDefn(&name);
  OGRFieldDefn count("poi_count", OFTInteger64);
  definition_->AddFieldDefn(&count);
}

int IgoGroupLayer::TestCapability(const char* capability) {
  if (EQUAL(capability, OLCRandomRead))
    return TRUE;
  if (EQUAL(capability, OLCFastFeatureCount))
    return m_poAttrQuery == nullptr;
  return IgoLayer::TestCapability(capability);
}

GIntBig IgoGroupLayer::GetFeatureCount(int force) {
  if (m_poAttrQuery != nullptr)
    return OGRLayer::GetFeatureCount(force);
  return static_cast<GIntBig>(dataset_.groups().size());
}

OGRFeature* IgoGroupLayer::Build(std::size_t index) {
  const IgoPoiSummary* summary = dataset_.PoiSummary();
  // Without the summary there is no count to give, so no feature is made; in a walk this null
  // reads as the end.
  if (summary == nullptr)
    return nullptr;
  const IgoGroup& group = dataset_.groups()[index];
  auto* feature = new OGRFeature(definition_);
  feature->SetFID(group.rowId);
  if (group.name)
    feature->SetField(kName, group.name->c_str());
  else
    feature->SetFieldNull(kName);
  feature->SetField(kPoiCount, static_cast<GIntBig>(summary->perGroup[index]));
  return feature;
}

OGRFeature* IgoGroupLayer::ReadNext() {
  if (next_ >= dataset_.groups().size())
    return nullptr;
  return Build(next_++);
}

OGRFeature* IgoGroupLayer::GetFeature(GIntBig fid) {
  const auto& groups = dataset_.groups();
  // The list is indexed by position, not by row ID, hence the search; an unknown ID gives null
  // without an error.
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].rowId == fid)
      return Build(i);
  }
  return nullptr;
}
