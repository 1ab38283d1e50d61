#pragma once

#include <cstddef>

#include "gdal/igo_layer.h"

// The layer groups, without geometry: one feature per row of the group
// table (empty groups included), in the order that gives POIs their group
// index. FID = the row ID; poi_count = the group's features in the layer
// pois.
class IgoGroupLayer final : public IgoLayer {
 public:
  enum Field { kName = 0, kPoiCount = 1 };

  explicit IgoGroupLayer(IgoDataset& dataset);

  int TestCapability(const char* capability) override;
  GIntBig GetFeatureCount(int force = TRUE) override;
  OGRFeature* GetFeature(GIntBig fid) override;

 protected:
  OGRFeature* ReadNext() override;
  void Restart() override { next_ = 0; }

 private:
  OGRFeature* Build(std::size_t index);

  std::size_t next_ = 0;
};
