#include "gdal/igo_dataset.h"

#include <array>

#include "codec/fixed_point.h"
#include "codec/label_export_fields.h"
#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/insert_statement.h"
#include "db/open_database.h"
#include "db/tables.h"
#include "gdal/igo_group_layer.h"
#include "gdal/igo_messages.h"
#include "gdal/igo_poi_layer.h"
#include "gdal/igo_text.h"
#include "gdal/igo_track_layers.h"
#include "pois/kept_messages.h"
#include "pois/poi_store.h"
#include "pois/storable_text.h"
#include "text/utf.h"

namespace {

const std::uint8_t* BlobOrEmpty(const std::uint8_t* data) {
  static const std::uint8_t kNothing = 0;
  return data != nullptr ? data : &kNothing;
}

}  // namespace

std::unique_ptr<IgoDataset> IgoDataset::Open(const char* fileName, bool update) {
  std::unique_ptr<IgoDataset> dataset(new IgoDataset());
  PoiDatabase& database = dataset->database_;
  // As igoconv opens it. Another program holds the file, or it cannot be
  // written in update mode: say so rather than leave it to another driver.
  // Any other file that SQLite cannot read is not ours.
  // What opening says is kept until it is known whether the file is igo.db.
  IgoMessages openErrors(CPLE_OpenFailed);
  KeptMessages messages(openErrors, true);
  switch (OpenDeviceDatabase(database, fileName,
                             update ? DatabaseAccess::kWrite : DatabaseAccess::kRead, messages)) {
    case DatabaseOpen::kOpen:
      break;
    case DatabaseOpen::kBusy:
    case DatabaseOpen::kReadOnly:
      messages.Release();
      return nullptr;
    case DatabaseOpen::kNoDatabase:
    case DatabaseOpen::kFailed:
      return nullptr;
  }
  // The device's tables make it igo.db.
  bool any = false;
  for (const char* table : {kGroupTable, kLabelTable, kTrackTable}) {
    bool exists = false;
    if (database.HasTable(table, exists) != SQLITE_OK)
      return nullptr;
    any = any || exists;
  }
  if (!any)
    return nullptr;
  dataset->update_ = update;
  dataset->SetDescription(fileName);
  dataset->eAccess = update ? GA_Update : GA_ReadOnly;
  if (database.BeginTransaction() != SQLITE_OK) {
    dataset->Failed("cannot begin a transaction");
    return nullptr;
  }
  dataset->outerActive_ = true;
  if (dataset->LoadGroups() != SQLITE_OK) {
    dataset->Failed("cannot read the groups");
    return nullptr;
  }
  IgoDataset& self = *dataset;
  dataset->layers_.push_back(std::make_unique<IgoPoiLayer>(self));
  dataset->layers_.push_back(std::make_unique<IgoGroupLayer>(self));
  dataset->layers_.push_back(std::make_unique<IgoTrackLayer>(self));
  dataset->layers_.push_back(std::make_unique<IgoTrackPointLayer>(self));
  return dataset;
}

IgoDataset::~IgoDataset() {
  // The layers' statements end before the transaction does.
  layers_.clear();
  if (explicitActive_)
    RollbackTransaction();
  EndOuterTransaction();
}

void IgoDataset::EndOuterTransaction() {
  if (!outerActive_)
    return;
  outerActive_ = false;
  if (update_ && changed_) {
    if (database_.CommitTransaction() != SQLITE_OK) {
      Failed("cannot commit the changes");
      database_.RollbackTransaction();
    }
  } else {
    // Nothing to keep: a rollback writes nothing.
    database_.RollbackTransaction();
  }
  changed_ = false;
}

void IgoDataset::FlushCache(bool atClosing) {
  // No raster cache: GDAL's own FlushCache would only sync the layers,
  // which come back here.
  if (!atClosing)
    CommitChanges();
}

bool IgoDataset::CommitChanges() {
  if (!update_ || explicitActive_ || !changed_ || !outerActive_)
    return true;
  // A commit that fails (another program reads the file) keeps the
  // transaction and its changes, for the next try or the close.
  if (database_.CommitTransaction() != SQLITE_OK) {
    Failed("cannot commit the changes");
    return false;
  }
  changed_ = false;
  outerActive_ = false;
  if (database_.BeginTransaction() != SQLITE_OK) {
    Failed("cannot begin a transaction");
    return false;
  }
  outerActive_ = true;
  return true;
}

OGRLayer* IgoDataset::GetLayer(int index) {
  if (index < 0 || index >= GetLayerCount())
    return nullptr;
  return layers_[static_cast<std::size_t>(index)].get();
}

int IgoDataset::TestCapability(const char* capability) {
  if (EQUAL(capability, ODsCTransactions))
    return update_ ? TRUE : FALSE;
  if (EQUAL(capability, ODsCRandomLayerWrite))
    return update_ ? TRUE : FALSE;
  return FALSE;
}

OGRLayer* IgoDataset::ICreateLayer(const char* name, OGRSpatialReference*, OGRwkbGeometryType,
                                   char**) {
  CPLError(CE_Failure, CPLE_NotSupported,
           "%s: igo.db has a fixed set of layers (pois, groups, tracks, track_points) and cannot "
           "take the new layer %s; append to pois instead (ogr2ogr -append -nln pois)",
           fileName().c_str(), name);
  return nullptr;
}

OGRErr IgoDataset::StartTransaction(int) {
  if (!update_) {
    CPLError(CE_Failure, CPLE_NotSupported, "%s: opened read-only, no transaction to start",
             fileName().c_str());
    return OGRERR_FAILURE;
  }
  if (explicitActive_) {
    CPLError(CE_Failure, CPLE_AppDefined, "%s: a transaction is already active",
             fileName().c_str());
    return OGRERR_FAILURE;
  }
  if (savepoint_.Begin() != SQLITE_OK)
    return Failed("cannot start a transaction");
  explicitActive_ = true;
  changedBeforeExplicit_ = changed_;
  return OGRERR_NONE;
}

OGRErr IgoDataset::CommitTransaction() {
  if (!explicitActive_) {
    CPLError(CE_Failure, CPLE_AppDefined, "%s: no transaction is active", fileName().c_str());
    return OGRERR_FAILURE;
  }
  if (savepoint_.Release() != SQLITE_OK)
    return Failed("cannot commit the transaction");
  explicitActive_ = false;
  // What it changed is committed with the dataset, as every other change.
  return OGRERR_NONE;
}

OGRErr IgoDataset::RollbackTransaction() {
  if (!explicitActive_) {
    CPLError(CE_Failure, CPLE_AppDefined, "%s: no transaction is active", fileName().c_str());
    return OGRERR_FAILURE;
  }
  explicitActive_ = false;
  for (auto& layer : layers_) layer->Invalidate();
  if (!database_.InTransaction()) {
    // After some errors (a full disk, an I/O error) SQLite undoes the whole
    // transaction by itself: the savepoint is gone with everything changed
    // since the dataset's last commit. Later changes go into a transaction of
    // their own again, never each committed by itself.
    savepoint_.Forget();
    const bool lostEarlier = changedBeforeExplicit_;
    changed_ = false;
    Invalidate();
    if (database_.BeginTransaction() != SQLITE_OK) {
      outerActive_ = false;
      return Failed("cannot begin a transaction");
    }
    outerActive_ = true;
    if (LoadGroups() != SQLITE_OK)
      return Failed("cannot read the groups");
    if (lostEarlier) {
      CPLError(CE_Failure, CPLE_AppDefined,
               "%s: SQLite undid the whole transaction after an error: the changes made "
               "before this transaction since the last commit are undone too",
               fileName().c_str());
      return OGRERR_FAILURE;
    }
    return OGRERR_NONE;
  }
  if (savepoint_.RollBack() != SQLITE_OK)
    return Failed("cannot roll the transaction back");
  changed_ = changedBeforeExplicit_;
  Invalidate();
  if (LoadGroups() != SQLITE_OK)
    return Failed("cannot read the groups");
  return OGRERR_NONE;
}

int IgoDataset::LoadGroups() {
  groups_.clear();
  return database_.ReadTableData(
      kGroupTable, [this](std::int32_t id, const std::uint8_t* data, std::int32_t size) {
        PoiGroup group;
        group.ReadData(BlobOrEmpty(data), static_cast<std::uint32_t>(size));
        IgoGroup shown{id, {}};
        if (group.name)
          shown.name = ShownText(std::move(*group.name));
        groups_.push_back(std::move(shown));
      });
}

std::int32_t IgoDataset::GroupIndexFor(const std::string& name) {
  // Compared as stored: a name too long for a record is the cut one.
  std::u16string stored = StoredText(name, "the group name " + Shown(name), messages_);
  const std::string shown = ShownText(stored);
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    if (groups_[i].name == shown)
      return static_cast<std::int32_t>(i);
  }
  // A new group after the others: its row ID is above every other one.
  PoiGroup group;
  group.InitNew(std::move(stored));
  InsertStatement insert;
  SilentMessages unsaid;  // said once, as a GDAL error, below
  if (insert.Prepare(database_, kGroupTable) != SQLITE_OK ||
      SaveGroup(database_, group, insert, unsaid) != ImportStatus::kOk) {
    Failed("cannot add the group");
    return -1;
  }
  groups_.push_back({group.rowId, shown});
  Changed();
  return static_cast<std::int32_t>(groups_.size() - 1);
}

void IgoDataset::Changed() {
  changed_ = true;
  Invalidate();
}

void IgoDataset::Invalidate() {
  summary_.reset();
}

const IgoPoiSummary* IgoDataset::PoiSummary() {
  if (summary_)
    return &*summary_;
  IgoPoiSummary summary;
  summary.perGroup.assign(groups_.size(), 0);
  const auto groupCount = static_cast<std::int32_t>(groups_.size());
  LabelExportFields label;
  const int status = database_.ReadTableData(
      kLabelTable, [&](std::int32_t, const std::uint8_t* data, std::int32_t size) {
        label.Read(data, static_cast<std::uint32_t>(size));
        if (label.groupIndex < 0 || label.groupIndex >= groupCount ||
            (label.flags & PoiLabel::kDeletedFlag) != 0)
          return;
        ++summary.count;
        ++summary.perGroup[static_cast<std::size_t>(label.groupIndex)];
        summary.extent.Merge(label.longitude / kUnitsPerDegree, label.latitude / kUnitsPerDegree);
      });
  if (status != SQLITE_OK) {
    Failed("cannot read the POIs");
    return nullptr;
  }
  summary_ = std::move(summary);
  return &*summary_;
}

OGRErr IgoDataset::Failed(const char* what) {
  CPLError(CE_Failure, CPLE_AppDefined, "%s: %s: %s", fileName().c_str(), what,
           database_.ErrorMessage().c_str());
  return OGRERR_FAILURE;
}
