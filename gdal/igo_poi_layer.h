#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codec/label_export_fields.h"
#include "db/insert_statement.h"
#include "db/row_statements.h"
#include "gdal/igo_layer.h"

class PoiLabel;

// The layer pois: one point feature per POI that mode d writes, plus the
// hidden ones (marked); rows with the deleted flag and POIs of a missing
// group are left out, as mode d leaves them out. FID = the row ID. Opened
// for update it takes new, changed and deleted features.
class IgoPoiLayer final : public IgoLayer {
 public:
  enum Field { kName = 0, kDescription = 1, kGroup = 2, kHidden = 3 };
  // The group of a new POI whose group field is empty or missing.
  static constexpr const char* kDefaultGroup = "Imported";

  explicit IgoPoiLayer(IgoDataset& dataset);

  int TestCapability(const char* capability) override;
  GIntBig GetFeatureCount(int force = TRUE) override;
  OGRErr GetExtent(OGREnvelope* extent, int force = TRUE) override;
  OGRErr GetExtent(int geometryField, OGREnvelope* extent, int force) override {
    return geometryField == 0 ? GetExtent(extent, force)
                              : OGRLayer::GetExtent(geometryField, extent, force);
  }
  OGRFeature* GetFeature(GIntBig fid) override;
  OGRErr DeleteFeature(GIntBig fid) override;
  OGRErr SyncToDisk() override;
  // A transaction of the layer is one of the dataset.
  OGRErr StartTransaction() override;
  OGRErr CommitTransaction() override;
  OGRErr RollbackTransaction() override;
  void Invalidate() override;

 protected:
  OGRErr ICreateFeature(OGRFeature* feature) override;
  OGRErr ISetFeature(OGRFeature* feature) override;
  OGRFeature* ReadNext() override;
  void Restart() override;

 private:
  // The feature of a row, or null when the layer leaves the row out.
  OGRFeature* Build(std::int32_t id, const std::uint8_t* data, std::int32_t size);
  // The stored record of feature `fid` of the layer, its row `id`:
  // OGRERR_NON_EXISTING_FEATURE when the row is missing or the layer leaves
  // it out, a failure (said through the dataset) when it cannot be read.
  OGRErr ReadStored(GIntBig fid, std::int32_t& id, PoiLabel& label,
                    std::vector<std::uint8_t>& data);
  // Makes sure both POI tables exist (an igo.db with tracks only).
  OGRErr EnsureTables();

  DataCursor walk_;
  bool walkStarted_ = false;
  LabelExportFields label_;                // refilled for each row read
  std::optional<InsertStatement> insert_;  // prepared at the first new POI
};
