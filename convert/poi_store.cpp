#include "convert/poi_store.h"

#include <cstdio>
#include <string>

#include "app/globals.h"
#include "db/tables.h"
#include "db/transaction.h"

std::array<std::uint8_t, kRecordBufferSize> gLabelBuffer{};

namespace {

int Failed(const char* table) {
  std::fprintf(stderr, "igoconv: cannot write %s: %s\n", table, gDatabase.ErrorMessage().c_str());
  return 0;
}

// The statement that a record's flags and row ID call for; 0 or its status.
template <typename Record>
int StoreRecord(const char* table, Record& record, std::int32_t f1, const std::uint8_t* blob,
                std::int32_t size, InsertStatement& insert) {
  const auto f2 = static_cast<std::int32_t>(record.columnF2);
  if ((record.flags & Record::kDeletedFlag) != 0)
    return record.rowId != 0 ? gDatabase.DeleteRow(table, record.rowId) : 0;
  if (record.rowId != 0)
    return gDatabase.UpdateRow(table, record.rowId, f1, f2, nullptr, 0, blob, size);
  return insert.Insert(f1, f2, nullptr, 0, blob, size, &record.rowId);
}

// A table that does not exist yet needs no drop.
int DropTable(const char* table) {
  bool exists = false;
  if (gDatabase.HasTable(table, exists) != 0 || (exists && gDatabase.DropTable(table) != 0))
    return Failed(table);
  return 1;
}

int CreateTable(const char* table) {
  return gDatabase.CreateTable(table) == 0 ? 1 : Failed(table);
}

}  // namespace

int SaveGroup(PoiGroup& group, InsertStatement& insert) {
  std::array<std::uint8_t, kRecordBufferSize> buffer{};
  const std::int32_t size = group.WriteData(buffer.data(), kRecordBufferSize);
  if (StoreRecord(kGroupTable, group, 0, buffer.data(), size, insert) != 0)
    return Failed(kGroupTable);
  return 1;
}

int SaveGroups() {
  InsertStatement insert;
  if (insert.Prepare(gDatabase, kGroupTable) != 0)
    return Failed(kGroupTable);
  for (const auto& group : gGroups)
    if (SaveGroup(*group, insert) == 0)
      return 0;
  return 1;
}

int SaveLabel(PoiLabel& label, InsertStatement& insert) {
  const std::int32_t size = label.WriteData(gLabelBuffer.data(), kRecordBufferSize);
  if (StoreRecord(kLabelTable, label, label.groupIndex, gLabelBuffer.data(), size, insert) != 0)
    return Failed(kLabelTable);
  return 1;
}

namespace {

// Stores `count` POIs, the record of each given by `label(i)`.
template <typename Label>
int SerializePois(std::int32_t count, const Label& label) {
  InsertStatement insert;
  if (insert.Prepare(gDatabase, kLabelTable) != 0)
    return Failed(kLabelTable);
  for (std::int32_t i = 0; i < count; ++i) {
    if (i != 0 && i % 1000 == 0)
      std::printf("SerializePoi(%d/%d)\n", i, count);
    if (SaveLabel(label(i), insert) == 0)
      return 0;
  }
  return 1;
}

// Replaces both tables; `savePois` stores the POIs.
template <typename SavePois>
int ReplaceTables(const SavePois& savePois) {
  Transaction transaction(gDatabase);
  if (transaction.Begin() != 0) {
    std::fprintf(stderr, "igoconv: cannot begin a transaction on igo.db: %s\n",
                 gDatabase.ErrorMessage().c_str());
    return 0;
  }
  if (DropTable(kGroupTable) == 0 || DropTable(kLabelTable) == 0 || CreateTable(kGroupTable) == 0 ||
      CreateTable(kLabelTable) == 0)
    return 0;
  if (SaveGroups() == 0 || savePois() == 0)
    return 0;
  if (transaction.Commit() != 0) {
    std::fprintf(stderr, "igoconv: cannot commit to igo.db: %s\n",
                 gDatabase.ErrorMessage().c_str());
    return 0;
  }
  return 1;
}

}  // namespace

int SerializePoi() {
  return SerializePois(gLabels.Count(), [](std::int32_t i) -> PoiLabel& { return *gLabels.At(i); });
}

int SerializePoi(const KmlPois& pois) {
  PoiLabel label;  // one record, refilled for each POI
  return SerializePois(pois.Count(), [&](std::int32_t i) -> PoiLabel& {
    pois.Fill(i, label);
    return label;
  });
}

int ReplacePoiTables() {
  return ReplaceTables([] { return SerializePoi(); });
}

int ReplacePoiTables(const KmlPois& pois) {
  return ReplaceTables([&pois] { return SerializePoi(pois); });
}
