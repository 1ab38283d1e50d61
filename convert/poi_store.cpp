/*
 * Packs groups and POIs into blobs and writes them as table rows, choosing delete, update or
 * insert from each record's own state. ReplacePoiTables drives it all inside one transaction: it
 * recreates the tables, stores the groups, then the POIs, and commits. Two result conventions meet
 * here: the database calls and StoreRecord give 0 for success, while the functions built on them
 * give 1 for success and 0 for failure.
 */
#include "convert/poi_store.h"

#include <cstdio>
#include <string>

#include "db/tables.h"
#include "db/transaction.h"

std::array<std::uint8_t, kRecordBufferSize> gLabelBuffer{};

namespace {

int Failed(PoiDatabase& database, const char* table) {
  std::fprintf(stderr, "igoconv: cannot write %s: %s\n", table, database.ErrorMessage().c_str());
  return 0;
}

// The statement that a record's flags and row ID call for; 0 or its status.
template <typename Record>
int StoreRecord(PoiDatabase& database, const char* table, Record& record, std::int32_t f1,
                const std::uint8_t* blob, std::int32_t size, InsertStatement& insert) {
  const auto f2 = static_cast<std::int32_t>(record.columnF2);
  // The deleted flag is tested before the row ID, so a deleted record without a row needs no
  // statement and still counts as success.
  if ((record.flags & Record::kDeletedFlag) != 0)
    return record.rowId != 0 ? database.DeleteRow(table, record.rowId) : 0;
  if (record.rowId != 0)
    return database.UpdateRow(table, record.rowId, f1, f2, nullptr, 0, blob, size);
  // Receives the address of rowId for the new ID; once that is set, saving the record again takes
  // the update branch.
  return insert.Insert(f1, f2, nullptr, 0, blob, size, &record.rowId);
}

// A table that does not exist yet needs no drop.
int DropTable(PoiDatabase& database, const char* table) {
  bool exists = false;
  if (database.HasTable(table, exists) != 0 || (exists && database.DropTable(table) != 0))
    return Failed(database, table);
  return 1;
}

int CreateTable(PoiDatabase& database, const char* table) {
  return database.CreateTable(table) == 0 ? 1 : Failed(database, table);
}

}  // namespace

int SaveGroup(PoiDatabase& database, PoiGroup& group, InsertStatement& insert) {
  // Zeroed for each group, so bytes that WriteData leaves alone are zero, unlike in the shared
  // gLabelBuffer.
  std::array<std::uint8_t, kRecordBufferSize> buffer{};
  const std::int32_t size = group.WriteData(buffer.data(), kRecordBufferSize);
  if (StoreRecord(database, kGroupTable, group, 0, buffer.data(), size, insert) != 0)
    return Failed(database, kGroupTable);
  return 1;
}

int SaveGroups(PoiDatabase& database, PtrList<PoiGroup>& groups) {
  InsertStatement insert;
  if (insert.Prepare(database, kGroupTable) != 0)
    return Failed(database, kGroupTable);
  for (const auto& group : groups)
    if (SaveGroup(database, *group, insert) == 0)
      return 0;
  return 1;
}

int SaveLabel(PoiDatabase& database, PoiLabel& label, InsertStatement& insert) {
  const std::int32_t size = label.WriteData(gLabelBuffer.data(), kRecordBufferSize);
  if (StoreRecord(database, kLabelTable, label, label.groupIndex, gLabelBuffer.data(), size,
                  insert) != 0)
    return Failed(database, kLabelTable);
  return 1;
}

int SerializePoi(PoiDatabase& database, const KmlPois& pois) {
  InsertStatement insert;
  if (insert.Prepare(database, kLabelTable) != 0)
    return Failed(database, kLabelTable);
  PoiLabel label;  // one record, refilled for each POI
  const std::int32_t count = pois.Count();
  for (std::int32_t i = 0; i < count; ++i) {
    // With 2500 POIs this prints at 1000 and 2000; with 1000 or fewer it prints nothing.
    if (i != 0 && i % 1000 == 0)
      std::printf("SerializePoi(%d/%d)\n", i, count);
    // The same record serves every POI, so whatever Fill leaves alone carries over from the one
    // before. That matters for flags and rowId, from which StoreRecord picks its statement.
    pois.Fill(i, label);
    if (SaveLabel(database, label, insert) == 0)
      return 0;
  }
  return 1;
}

int ReplacePoiTables(PoiDatabase& database, PtrList<PoiGroup>& groups, const KmlPois& pois) {
  // Has to begin before the first drop: each early return below leaves without a commit, which is
  // what preserves the old rows.
  Transaction transaction(database);
  if (transaction.Begin() != 0) {
    std::fprintf(stderr, "igoconv: cannot begin a transaction on %s: %s\n", database.name().c_str(),
                 database.ErrorMessage().c_str());
    return 0;
  }
  if (DropTable(database, kGroupTable) == 0 || DropTable(database, kLabelTable) == 0 ||
      CreateTable(database, kGroupTable) == 0 || CreateTable(database, kLabelTable) == 0)
    return 0;
  // Both calls prepare their insert against the table, so they must follow the creates.
  if (SaveGroups(database, groups) == 0 || SerializePoi(database, pois) == 0)
    return 0;
  if (transaction.Commit() != 0) {
    std::fprintf(stderr, "igoconv: cannot commit to %s: %s\n", database.name().c_str(),
                 database.ErrorMessage().c_str());
    return 0;
  }
  return 1;
}
