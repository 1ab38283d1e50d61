#include "pois/poi_store.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/sql_text.h"
#include "db/statement.h"
#include "db/tables.h"
#include "db/transaction.h"
#include "pois/poi_matching.h"
#include "pois/stored_pois.h"
#include "text/utf.h"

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
  if ((record.flags & Record::kDeletedFlag) != 0)
    return record.rowId != 0 ? database.DeleteRow(table, record.rowId) : 0;
  if (record.rowId != 0)
    return database.UpdateRow(table, record.rowId, f1, f2, nullptr, 0, blob, size);
  return insert.Insert(f1, f2, nullptr, 0, blob, size, &record.rowId);
}

}  // namespace

int SaveGroup(PoiDatabase& database, PoiGroup& group, InsertStatement& insert) {
  std::array<std::uint8_t, kRecordBufferSize> buffer{};
  const std::int32_t size = group.WriteData(buffer.data(), kRecordBufferSize);
  if (StoreRecord(database, kGroupTable, group, 0, buffer.data(), size, insert) != 0)
    return Failed(database, kGroupTable);
  return 1;
}

int SaveLabel(PoiDatabase& database, PoiLabel& label, InsertStatement& insert) {
  const std::int32_t size = label.WriteData(gLabelBuffer.data(), kRecordBufferSize);
  if (StoreRecord(database, kLabelTable, label, label.groupIndex, gLabelBuffer.data(), size,
                  insert) != 0)
    return Failed(database, kLabelTable);
  return 1;
}

namespace {

// The counts of what an update did, for its closing line.
struct UpdateCounts {
  std::int64_t groupsKept = 0, groupsRenamed = 0, groupsAdded = 0, groupsDeleted = 0;
  std::int64_t poisKept = 0, poisChanged = 0, poisAdded = 0, poisDeleted = 0;
  std::int64_t poisAlreadyThere = 0;  // adding: POIs of the document stored already
  std::int64_t poisKeptHidden = 0;    // hidden and deleted POIs that stay
  // Hidden and deleted POIs that go with their group, by stored group.
  std::map<std::int32_t, std::pair<std::int64_t, std::int64_t>> goneWithGroup;
};

// The byte of a group record that holds its header.
constexpr std::size_t kGroupHeaderByte = 4;

// The byte of a POI record where its group index starts (32 bits, little
// endian): the record length, the header byte, then four 32-bit fields.
constexpr std::size_t kGroupIndexByte = 21;

// A row's DATA: absent for NULL.
using Data = std::optional<std::vector<std::uint8_t>>;

// One prepared statement run once per row, the row ID its last parameter:
// the delete of a row, the update of its F1 and DATA, or the select of its
// DATA.
class RowStatement {
 public:
  int Prepare(const PoiDatabase& database, const std::string& sql) {
    return statement_.Prepare(database.connection(), sql.c_str());
  }

  int Delete(std::int32_t id) { return Run(Bind(1, id)); }

  int Update(std::int32_t id, std::int32_t f1, const Data& data) {
    static const std::uint8_t kEmpty = 0;
    int status = Bind(1, f1);
    if (status == SQLITE_OK)
      status = data ? sqlite3_bind_blob(statement_.get(), 2, data->empty() ? &kEmpty : data->data(),
                                        static_cast<int>(data->size()), SQLITE_STATIC)
                    : sqlite3_bind_null(statement_.get(), 2);
    if (status == SQLITE_OK)
      status = Bind(3, id);
    return Run(status);
  }

  // The DATA of a row, and the value of its second column.
  int Fetch(std::int32_t id, Data& data, std::optional<std::int64_t>& second) {
    int status = Bind(1, id);
    if (status == SQLITE_OK) {
      status = sqlite3_step(statement_.get());
      if (status == SQLITE_ROW) {
        status = SQLITE_OK;
        second.reset();
        if (sqlite3_column_type(statement_.get(), 1) == SQLITE_INTEGER)
          second = sqlite3_column_int64(statement_.get(), 1);
        data.reset();
        if (sqlite3_column_type(statement_.get(), 0) != SQLITE_NULL) {
          const auto* bytes =
              static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_.get(), 0));
          data.emplace(bytes, bytes + sqlite3_column_bytes(statement_.get(), 0));
        }
      } else if (status == SQLITE_DONE) {
        status = SQLITE_NOTFOUND;  // the row was read a moment ago
      }
    }
    Reset();
    return status;
  }

 private:
  int Bind(int index, std::int32_t value) {
    return sqlite3_bind_int(statement_.get(), index, value);
  }
  int Run(int status) {
    if (status == SQLITE_OK) {
      status = sqlite3_step(statement_.get());
      if (status == SQLITE_DONE)
        status = SQLITE_OK;
    }
    Reset();
    return status;
  }
  void Reset() {
    sqlite3_reset(statement_.get());
    // The blobs are the caller's and may go away after the call.
    sqlite3_clear_bindings(statement_.get());
  }

  Statement statement_;
};

int EnsureTable(PoiDatabase& database, const char* table) {
  bool exists = false;
  if (database.HasTable(table, exists) != 0 || (!exists && database.CreateTable(table) != 0))
    return Failed(database, table);
  return 1;
}

// A stored POI whose record is kept but whose group moved: the stored bytes
// with the group index replaced, so that nothing else of the record changes
// (not even the padding, which a repacking would not keep). A blob too short
// to hold the whole index keeps the bytes it has.
void ReplaceGroupIndex(Data& data, std::int32_t groupIndex) {
  if (!data)
    return;
  const auto value = static_cast<std::uint32_t>(groupIndex);
  for (std::size_t i = 0; i < 4 && kGroupIndexByte + i < data->size(); ++i)
    (*data)[kGroupIndexByte + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// An edited POI: the stored record with the edited field taken from the
// document's POI `index`, packed over the stored bytes, so that a record
// whose length does not change keeps its padding.
void Edit(Data& data, const KmlPois& pois, std::int32_t index, std::uint8_t edit,
          std::int32_t groupIndex) {
  static const std::uint8_t kNothing = 0;
  const std::span<const std::uint8_t> stored =
      data ? std::span<const std::uint8_t>(*data) : std::span<const std::uint8_t>();
  PoiLabel label;
  label.ReadData(stored.empty() ? &kNothing : stored.data(),
                 static_cast<std::uint32_t>(stored.size()));
  PoiLabel document;
  pois.Fill(index, document);
  if ((edit & PoiMatching::kName) != 0)
    label.name = std::move(document.name);
  if ((edit & PoiMatching::kDescription) != 0)
    label.description = std::move(document.description);
  if ((edit & PoiMatching::kPosition) != 0) {
    label.longitude = document.longitude;
    label.latitude = document.latitude;
  }
  label.groupIndex = groupIndex;
  std::array<std::uint8_t, kRecordBufferSize> buffer{};
  std::copy_n(stored.begin(), std::min(stored.size(), buffer.size()), buffer.begin());
  const std::int32_t size = label.WriteData(buffer.data(), kRecordBufferSize);
  data.emplace(buffer.begin(), buffer.begin() + size);
}

// Says which hidden and deleted POIs, which the file did not show, went
// with their group.
void ReportGoneWithGroups(const UpdateCounts& counts, const StoredPoiTables& stored,
                          const char* file) {
  for (const auto& [group, gone] : counts.goneWithGroup) {
    const auto& [hidden, deleted] = gone;
    std::string what;
    if (hidden > 0)
      what = std::to_string(hidden) + (hidden == 1 ? " hidden POI" : " hidden POIs");
    if (hidden > 0 && deleted > 0)
      what += " and ";
    if (deleted > 0)
      what += std::to_string(deleted) + (deleted == 1 ? " deleted POI" : " deleted POIs");
    std::fprintf(stderr,
                 "igoconv: %s: %s went with the group \"%s\", which the file no longer holds\n",
                 file, what.c_str(),
                 Utf16ToUtf8(stored.groups()[static_cast<std::size_t>(group)].name).c_str());
  }
}

void Report(const UpdateCounts& counts, const char* file, const ImportOptions& options) {
  const auto n = [](std::int64_t count) { return static_cast<long long>(count); };
  std::string dryRun;
  if (options.dryRun)
    dryRun = "dry run, left as it was: ";
  if (options.add)
    std::fprintf(
        stderr, "igoconv: %s: %sPOIs: %lld added, %lld already there; groups: %lld added\n", file,
        dryRun.c_str(), n(counts.poisAdded), n(counts.poisAlreadyThere), n(counts.groupsAdded));
  else
    std::fprintf(
        stderr,
        "igoconv: %s: %sPOIs: %lld kept%s, %lld changed, %lld added, %lld deleted; "
        "groups: %lld kept%s, %lld added, %lld deleted\n",
        file, dryRun.c_str(), n(counts.poisKept),
        counts.poisKeptHidden > 0
            ? (", " + std::to_string(counts.poisKeptHidden) + " kept hidden or deleted").c_str()
            : "",
        n(counts.poisChanged), n(counts.poisAdded), n(counts.poisDeleted), n(counts.groupsKept),
        counts.groupsRenamed > 0
            ? (" (" + std::to_string(counts.groupsRenamed) + " renamed)").c_str()
            : "",
        n(counts.groupsAdded), n(counts.groupsDeleted));
}

// A stored group taken by a folder of another name: its record with the
// folder's name, packed over the stored bytes, so that every other field and
// the padding stay.
int RenameGroup(PoiDatabase& database, std::int32_t rowId, const std::u16string& name) {
  std::vector<std::uint8_t> data;
  if (database.FetchData(kGroupTable, rowId, data) != 0)
    return Failed(database, kGroupTable);
  static const std::uint8_t kNothing = 0;
  PoiGroup group;
  group.ReadData(data.empty() ? &kNothing : data.data(), static_cast<std::uint32_t>(data.size()));
  group.name = name;
  std::array<std::uint8_t, kRecordBufferSize> buffer{};
  std::copy_n(data.begin(), std::min(data.size(), buffer.size()), buffer.begin());
  const std::int32_t size = group.WriteData(buffer.data(), kRecordBufferSize);
  // The header byte as the device wrote it, which packing would replace.
  if (data.size() > kGroupHeaderByte)
    buffer[kGroupHeaderByte] = data[kGroupHeaderByte];
  if (database.UpdateData(kGroupTable, rowId, buffer.data(), size) != 0)
    return Failed(database, kGroupTable);
  return 1;
}

// Deletes the stored rows that go: groups not taken, and POIs neither taken
// nor staying with their group.
int DeleteRows(PoiDatabase& database, const StoredPoiTables& stored, const PoiMatching& matching,
               UpdateCounts& counts) {
  RowStatement deleteGroup;
  RowStatement deleteLabel;
  if (deleteGroup.Prepare(database, SqlText("delete from %s where ROWID=?", kGroupTable)) != 0)
    return Failed(database, kGroupTable);
  if (deleteLabel.Prepare(database, SqlText("delete from %s where ROWID=?", kLabelTable)) != 0)
    return Failed(database, kLabelTable);
  for (std::size_t i = 0; i < stored.groups().size(); ++i) {
    if (matching.storedGroupPosition[i] != PoiMatching::kNoMatch)
      continue;
    if (deleteGroup.Delete(stored.groups()[i].rowId) != 0)
      return Failed(database, kGroupTable);
    ++counts.groupsDeleted;
  }
  for (std::size_t i = 0; i < stored.pois().size(); ++i) {
    const StoredPoiTables::Poi& poi = stored.pois()[i];
    if (matching.storedTaken[i] || matching.StaysUntaken(stored, poi))
      continue;
    if (deleteLabel.Delete(poi.rowId) != 0)
      return Failed(database, kLabelTable);
    ++counts.poisDeleted;
    if (!poi.shown && stored.HasGroup(poi)) {
      auto& gone = counts.goneWithGroup[poi.groupIndex];
      ++(poi.deleted ? gone.second : gone.first);
    }
  }
  return 1;
}

// The POIs of the document in order, each kept, changed or inserted, with
// the line "SerializePoi(i/count)" before every thousandth; then the POIs
// that stay with their group, changed where the group moved.
int StorePois(PoiDatabase& database, const KmlPois& pois, const StoredPoiTables& stored,
              const PoiMatching& matching, UpdateCounts& counts) {
  InsertStatement insert;
  RowStatement update;
  RowStatement select;
  if (insert.Prepare(database, kLabelTable) != 0 ||
      update.Prepare(database, SqlText("update %s set F1=?, DATA=? where ROWID=?", kLabelTable)) !=
          0 ||
      select.Prepare(database, SqlText("select DATA, F1 from %s where ROWID=?", kLabelTable)) != 0)
    return Failed(database, kLabelTable);
  // Rewrites a stored POI's row with its group's new position and, for an
  // edited POI of the document, the edited field.
  Data data;
  // A row whose bytes come out as they were is kept, not written.
  std::optional<std::int64_t> f1;
  const auto rewrite = [&](const StoredPoiTables::Poi& poi, std::int32_t position,
                           std::int32_t index, std::uint8_t edit) {
    if (select.Fetch(poi.rowId, data, f1) != 0)
      return Failed(database, kLabelTable);
    const Data before = data;
    if (edit != PoiMatching::kNone)
      Edit(data, pois, index, edit, position);
    else
      ReplaceGroupIndex(data, position);
    if (data == before && f1 == position) {
      ++(poi.shown ? counts.poisKept : counts.poisKeptHidden);
      return 1;
    }
    if (update.Update(poi.rowId, position, data) != 0)
      return Failed(database, kLabelTable);
    ++counts.poisChanged;
    return 1;
  };

  PoiLabel label;  // one record, refilled for each new POI
  const std::int32_t count = pois.Count();
  for (std::int32_t i = 0; i < count; ++i) {
    if (i != 0 && i % 1000 == 0)
      std::printf("SerializePoi(%d/%d)\n", i, count);
    const auto at = static_cast<std::size_t>(i);
    const std::int32_t position =
        matching.groupPosition[static_cast<std::size_t>(pois.GroupIndex(i))];
    if (matching.poiStored[at] == PoiMatching::kNoMatch) {
      pois.Fill(i, label);
      label.groupIndex = position;
      if (SaveLabel(database, label, insert) == 0)
        return 0;
      ++counts.poisAdded;
      continue;
    }
    const StoredPoiTables::Poi& poi =
        stored.pois()[static_cast<std::size_t>(matching.poiStored[at])];
    if (matching.poiEdit[at] != PoiMatching::kNone || poi.groupIndex != position) {
      if (rewrite(poi, position, i, matching.poiEdit[at]) == 0)
        return 0;
    } else {
      ++counts.poisKept;
      ++counts.poisAlreadyThere;
    }
  }

  for (std::size_t i = 0; i < stored.pois().size(); ++i) {
    const StoredPoiTables::Poi& poi = stored.pois()[i];
    if (matching.storedTaken[i] || !matching.StaysUntaken(stored, poi))
      continue;
    const std::int32_t position =
        matching.storedGroupPosition[static_cast<std::size_t>(poi.groupIndex)];
    if (poi.groupIndex == position)
      ++counts.poisKeptHidden;
    else if (rewrite(poi, position, 0, PoiMatching::kNone) == 0)
      return 0;
  }
  return 1;
}

}  // namespace

int UpdatePoiTables(PoiDatabase& database, PtrList<PoiGroup>& groups, const KmlPois& pois,
                    const ImportOptions& options) {
  const char* file = database.name().c_str();
  // A dry run keeps every change in memory, so that the database file is
  // never written (not even its modification time changes) and the
  // rollback leaves no trace; only the journal is made and removed again.
  if (options.dryRun && database.Execute("PRAGMA cache_spill = off") != 0) {
    std::fprintf(stderr, "igoconv: cannot prepare a dry run on %s: %s\n", file,
                 database.ErrorMessage().c_str());
    return 0;
  }
  Transaction transaction(database);
  if (transaction.Begin() != 0) {
    std::fprintf(stderr, "igoconv: cannot begin a transaction on %s: %s\n", file,
                 database.ErrorMessage().c_str());
    return 0;
  }
  if (EnsureTable(database, kGroupTable) == 0 || EnsureTable(database, kLabelTable) == 0)
    return 0;
  StoredPoiTables stored;
  if (stored.Load(database, pois.PositionsExact()) != 0) {
    std::fprintf(stderr, "igoconv: cannot read the POIs of %s: %s\n", file,
                 database.ErrorMessage().c_str());
    return 0;
  }
  MatchRules rules;
  rules.add = options.add;
  rules.keepGroupsNotNamed = !pois.ShowsGroupsWithoutPois();
  const PoiMatching matching = MatchPois(groups, pois, stored, rules);

  UpdateCounts counts;
  counts.groupsKept = matching.keptGroups;
  // New groups after the kept ones, so that these keep their positions. New
  // rows are inserted before any row is deleted, so that they take IDs after
  // the largest the table held, never one freed by this import: whatever on
  // the device refers to a row by its ID never meets another POI there.
  InsertStatement insert;
  if (insert.Prepare(database, kGroupTable) != 0)
    return Failed(database, kGroupTable);
  for (std::int32_t i = 0; i < groups.Count(); ++i) {
    if (matching.groupStored[static_cast<std::size_t>(i)] != PoiMatching::kNoMatch)
      continue;
    if (SaveGroup(database, *groups.At(i), insert) == 0)
      return 0;
    ++counts.groupsAdded;
  }
  for (const std::int32_t folder : matching.newEmptyFolders) {
    PoiGroup group;
    group.InitNew(pois.FoldersWithoutPois()[static_cast<std::size_t>(folder)].fullName);
    if (SaveGroup(database, group, insert) == 0)
      return 0;
    ++counts.groupsAdded;
  }
  for (const PoiMatching::Rename& rename : matching.renames) {
    if (RenameGroup(database, stored.groups()[static_cast<std::size_t>(rename.storedGroup)].rowId,
                    rename.name) == 0)
      return 0;
    ++counts.groupsRenamed;
  }
  if (StorePois(database, pois, stored, matching, counts) == 0)
    return 0;
  if (!options.add && DeleteRows(database, stored, matching, counts) == 0)
    return 0;
  if (options.dryRun) {
    // Everything but the commit has run: the counts are those of the import.
    ReportGoneWithGroups(counts, stored, file);
    Report(counts, file, options);
    return 1;  // the transaction is rolled back as it ends
  }
  if (transaction.Commit() != 0) {
    std::fprintf(stderr, "igoconv: cannot commit to %s: %s\n", file,
                 database.ErrorMessage().c_str());
    return 0;
  }
  ReportGoneWithGroups(counts, stored, file);
  Report(counts, file, options);
  return 1;
}
