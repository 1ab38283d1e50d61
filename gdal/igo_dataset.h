#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "db/poi_database.h"
#include "db/transaction.h"
#include "gdal/igo_messages.h"

class IgoLayer;

// One group as the layers show it: its row and its name as mode d writes it.
struct IgoGroup {
  std::int32_t rowId = 0;
  std::optional<std::string> name;  // UTF-8; none when the record holds no name
};

// What a scan of the POI table tells without building features: the
// features of the pois layer, their extent, and how many each group holds.
struct IgoPoiSummary {
  std::int64_t count = 0;
  OGREnvelope extent;
  std::vector<std::int64_t> perGroup;  // by group position
};

// igo.db opened through GDAL: the layers pois, groups, tracks and
// track_points over one connection.
//
// The whole life of the dataset is one SQLite transaction, begun when it
// opens, so that every layer reads one state of the database. Opened
// read-only it is rolled back at the end (it wrote nothing); opened for
// update it is committed when the dataset closes normally (or on
// FlushCache), so a killed process leaves igo.db as it was. GDAL's dataset
// transactions are savepoints inside it.
class IgoDataset final : public GDALDataset {
 public:
  // Null, without an error, when the file is not a database holding at
  // least one of the device's tables.
  static std::unique_ptr<IgoDataset> Open(const char* fileName, bool update);

  IgoDataset(const IgoDataset&) = delete;
  IgoDataset& operator=(const IgoDataset&) = delete;
  ~IgoDataset() override;

  int GetLayerCount() override { return static_cast<int>(layers_.size()); }
  OGRLayer* GetLayer(int index) override;
  int TestCapability(const char* capability) override;

  OGRErr StartTransaction(int force = FALSE) override;
  OGRErr CommitTransaction() override;
  OGRErr RollbackTransaction() override;
  // Commits what was changed outside a dataset transaction (CommitChanges).
  void FlushCache(bool atClosing = false) override;
  // Commits what was changed outside a dataset transaction, and begins the
  // next transaction; nothing while a dataset transaction is active. False
  // after a failure (reported).
  bool CommitChanges();

  PoiDatabase& database() { return database_; }
  // What the library's code says goes to GDAL's warnings and errors.
  Messages& messages() { return messages_; }
  bool updatable() const { return update_; }
  const std::vector<IgoGroup>& groups() const { return groups_; }
  // The name of the file, for messages.
  const std::string& fileName() const { return database_.name(); }

  // The position of the first group named `name` (as the layers show it,
  // cut to what a record holds), or of a new group of that name after the
  // others; -1 after a failed insert, with the error reported.
  std::int32_t GroupIndexFor(const std::string& name);

  // A layer changed the tables.
  void Changed();

  // The summary of the pois layer, scanned once for each state of the
  // tables; null when the table cannot be read (the error reported).
  const IgoPoiSummary* PoiSummary();

  // Reports a failed statement on the database as a GDAL error; returns
  // OGRERR_FAILURE.
  OGRErr Failed(const char* what);

 protected:
  OGRLayer* ICreateLayer(const char* name, OGRSpatialReference* srs, OGRwkbGeometryType type,
                         char** options) override;

 private:
  IgoDataset() = default;
  // Reads the groups once more (after a rollback).
  int LoadGroups();
  // The counts and extents that layers cached are stale.
  void Invalidate();
  void EndOuterTransaction();

  PoiDatabase database_;
  IgoMessages messages_;
  // GDAL's dataset transaction.
  Savepoint savepoint_{database_, "igo_gdal"};
  bool update_ = false;
  bool outerActive_ = false;
  bool explicitActive_ = false;
  // The outer transaction holds changes not yet committed; and what it held
  // when the dataset transaction began.
  bool changed_ = false;
  bool changedBeforeExplicit_ = false;
  std::vector<IgoGroup> groups_;
  std::optional<IgoPoiSummary> summary_;
  std::vector<std::unique_ptr<IgoLayer>> layers_;
};
