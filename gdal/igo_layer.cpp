/*
 * Runs the reading that the layers share: GetNextFeature pulls features from the subclass's
 * ReadNext until one passes both filters, and hands that one to the caller, who owns it. The write
 * methods here only raise an error, so a layer that accepts changes must override them. The
 * definition and the spatial reference are reference-counted and shared with the features made
 * from them.
 */
#include "gdal/igo_layer.h"

#include <ctime>

#include "gdal/igo_dataset.h"

IgoLayer::IgoLayer(IgoDataset& dataset, const char* name, OGRwkbGeometryType type)
    : dataset_(dataset), definition_(new OGRFeatureDefn(name)) {
  SetDescription(name);
  // A new definition starts with a count of zero. This reference is the layer's own, given back in
  // the destructor; features that are still alive then keep the definition through theirs.
  definition_->Reference();
  // wkbNone removes the default geometry field, so field 0 exists only inside the branch below.
  definition_->SetGeomType(type);
  if (type != wkbNone) {
    wgs84_ = new OGRSpatialReference();
    wgs84_->importFromEPSG(4326);
    // Longitude first, as the records and GeoJSON hold it.
    wgs84_->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    definition_->GetGeomFieldDefn(0)->SetSpatialRef(wgs84_);
  }
}

IgoLayer::~IgoLayer() {
  definition_->Release();
  if (wgs84_ != nullptr)
    wgs84_->Release();
}

GDALDataset* IgoLayer::GetDataset() {
  return &dataset_;
}

int IgoLayer::TestCapability(const char* capability) {
  return EQUAL(capability, OLCStringsAsUTF8) ? TRUE : FALSE;
}

OGRFeature* IgoLayer::GetNextFeature() {
  while (true) {
    // Owned here so that a feature the filters reject is freed before the next one is read.
    std::unique_ptr<OGRFeature> feature(ReadNext());
    if (feature == nullptr)
      return nullptr;
    if ((m_poFilterGeom == nullptr || FilterGeometry(feature->GetGeometryRef())) &&
        (m_poAttrQuery == nullptr || m_poAttrQuery->Evaluate(feature.get())))
      return feature.release();
  }
}

void IgoLayer::ResetReading() {
  Restart();
}

OGRErr IgoLayer::RefuseChange() const {
  CPLError(CE_Failure, CPLE_NotSupported,
           "%s: the layer %s is read-only; only the layer pois takes new, changed and "
           "deleted features",
           dataset_.fileName().c_str(), definition_->GetName());
  return OGRERR_UNSUPPORTED_OPERATION;
}

OGRErr IgoLayer::CreateField(OGRFieldDefn* field, int) {
  CPLError(CE_Failure, CPLE_NotSupported,
           "%s: the layer %s cannot take the new field %s: the records of igo.db have a fixed "
           "set of fields",
           dataset_.fileName().c_str(), definition_->GetName(), field->GetNameRef());
  return OGRERR_UNSUPPORTED_OPERATION;
}

OGRErr IgoLayer::ICreateFeature(OGRFeature*) {
  return RefuseChange();
}

OGRErr IgoLayer::ISetFeature(OGRFeature*) {
  return RefuseChange();
}

OGRErr IgoLayer::DeleteFeature(GIntBig) {
  return RefuseChange();
}

void IgoLayer::SetPoint(OGRFeature& feature, double longitude, double latitude) const {
  auto* point = new OGRPoint(longitude, latitude);
  point->assignSpatialReference(wgs84_);
  feature.SetGeometryDirectly(point);
}

void SetUtcTime(OGRFeature& feature, int field, std::int32_t seconds) {
  // IgoTrackLayer passes -1 for a track without a whole point, which becomes null here too.
  if (seconds < 0) {
    feature.SetFieldNull(field);
    return;
  }
  const std::time_t time = seconds;
  std::tm utc{};
  gmtime_r(&time, &utc);
  constexpr int kUtc = 100;  // GDAL's time zone flag for UTC
  // The tm years count from 1900 and its months from 0: 86400 seconds give 70, 0 and day 2, stored
  // as 1970-01-02 00:00:00.
  feature.SetField(field, utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                   static_cast<float>(utc.tm_sec), kUtc);
}
