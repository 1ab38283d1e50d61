#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <ogrsf_frmts.h>

#include "db/statement.h"

class IgoDataset;

// What every layer of igo.db shares: its definition, the WGS 84 reference
// of its points, the walk over its table with GDAL's spatial and attribute
// filters, and the refusal of every change (only the pois layer takes
// changes, see IgoPoiLayer).
class IgoLayer : public OGRLayer {
 public:
  IgoLayer(IgoDataset& dataset, const char* name, OGRwkbGeometryType type);
  ~IgoLayer() override;
  IgoLayer(const IgoLayer&) = delete;
  IgoLayer& operator=(const IgoLayer&) = delete;

  OGRFeatureDefn* GetLayerDefn() override { return definition_; }
  GDALDataset* GetDataset() override;
  int TestCapability(const char* capability) override;

  // The next feature that passes the filters.
  OGRFeature* GetNextFeature() override;
  void ResetReading() override;

  OGRErr CreateField(OGRFieldDefn* field, int approximate = TRUE) override;
  OGRErr DeleteFeature(GIntBig fid) override;

  // The table changed, or a transaction was rolled back: what the layer
  // cached goes, and its walk starts again.
  virtual void Invalidate() { ResetReading(); }

 protected:
  OGRErr ICreateFeature(OGRFeature* feature) override;
  OGRErr ISetFeature(OGRFeature* feature) override;

  // The next feature of the walk, unfiltered; null at the end (or after an
  // error, which it reports).
  virtual OGRFeature* ReadNext() = 0;
  // Forgets the walk, so that the next ReadNext starts again.
  virtual void Restart() = 0;

  // "the layer X of file is read-only ..." as a GDAL error.
  OGRErr RefuseChange() const;

  // A point feature's geometry with the layer's reference.
  void SetPoint(OGRFeature& feature, double longitude, double latitude) const;

  IgoDataset& dataset_;
  OGRFeatureDefn* definition_;
  OGRSpatialReference* wgs84_ = nullptr;
};

// A date-time field in UTC from seconds since 1970; none before 1970 (as
// mode t writes no time for such a point).
void SetUtcTime(OGRFeature& feature, int field, std::int32_t seconds);
