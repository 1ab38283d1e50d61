#include "pois/poi_store.h"

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/row_statements.h"
#include "db/tables.h"
#include "db/transaction.h"
#include "pois/poi_matching.h"
#include "pois/stored_pois.h"
#include "text/file_messages.h"
#include "text/utf.h"

std::array<std::uint8_t, kRecordBufferSize> gLabelBuffer{};

namespace {

ImportStatus Failed(const PoiDatabase& database, const char* table, Messages& messages) {
  messages.Error(CannotWrite(table, database.ErrorMessage()));
  return ImportStatus::kFailed;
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

ImportStatus SaveGroup(PoiDatabase& database, PoiGroup& group, InsertStatement& insert,
                       Messages& messages) {
  std::array<std::uint8_t, kRecordBufferSize> buffer{};
  const std::int32_t size = group.WriteData(buffer.data(), kRecordBufferSize);
  if (StoreRecord(database, kGroupTable, group, 0, buffer.data(), size, insert) != 0)
    return Failed(database, kGroupTable, messages);
  return ImportStatus::kOk;
}

ImportStatus SaveLabel(PoiDatabase& database, PoiLabel& label, InsertStatement& insert,
                       Messages& messages) {
  const std::int32_t size = label.WriteData(gLabelBuffer.data(), kRecordBufferSize);
  if (StoreRecord(database, kLabelTable, label, label.groupIndex, gLabelBuffer.data(), size,
                  insert) != 0)
    return Failed(database, kLabelTable, messages);
  return ImportStatus::kOk;
}

ImportStatus EnsurePoiTables(PoiDatabase& database, Messages& messages) {
  for (const char* table : {kGroupTable, kLabelTable}) {
    bool exists = false;
    if (database.HasTable(table, exists) != 0 || (!exists && database.CreateTable(table) != 0))
      return Failed(database, table, messages);
  }
  return ImportStatus::kOk;
}

PoiLabel StoredLabel(const StoredData& data) {
  static const std::uint8_t kNothing = 0;
  PoiLabel label;
  label.ReadData(data && !data->empty() ? data->data() : &kNothing,
                 data ? static_cast<std::uint32_t>(data->size()) : 0);
  return label;
}

namespace {

// The byte of a POI record where its group index starts (32 bits, little
// endian): the record length, the header byte, then four 32-bit fields.
constexpr std::size_t kGroupIndexByte = 21;

void ReplaceGroupIndex(StoredData& data, std::int32_t groupIndex) {
  if (!data)
    return;
  const auto value = static_cast<std::uint32_t>(groupIndex);
  for (std::size_t i = 0; i < 4 && kGroupIndexByte + i < data->size(); ++i)
    (*data)[kGroupIndexByte + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void EditStoredLabel(StoredData& data, PoiLabel& edited, std::uint8_t edit,
                     std::int32_t groupIndex) {
  PoiLabel label = StoredLabel(data);
  if ((edit & PoiMatching::kName) != 0)
    label.name = std::move(edited.name);
  if ((edit & PoiMatching::kDescription) != 0)
    label.description = std::move(edited.description);
  if ((edit & PoiMatching::kPosition) != 0) {
    label.longitude = edited.longitude;
    label.latitude = edited.latitude;
  }
  label.groupIndex = groupIndex;
  const std::span<const std::uint8_t> stored =
      data ? std::span<const std::uint8_t>(*data) : std::span<const std::uint8_t>();
  std::array<std::uint8_t, kRecordBufferSize> buffer{};
  std::copy_n(stored.begin(), std::min(stored.size(), buffer.size()), buffer.begin());
  const std::int32_t size = label.WriteData(buffer.data(), kRecordBufferSize);
  data.emplace(buffer.begin(), buffer.begin() + size);
}

// A row's DATA as a blob to bind: NULL when absent, an empty blob when empty.
const std::uint8_t* BlobOf(const StoredData& data) {
  static const std::uint8_t kEmpty = 0;
  if (!data)
    return nullptr;
  return data->empty() ? &kEmpty : data->data();
}

}  // namespace

Rewritten RewriteStoredLabel(RowUpdate& update, std::int32_t rowId, StoredData& data,
                             const std::optional<std::int64_t>& f1, PoiLabel& edited,
                             std::uint8_t edit, std::int32_t groupIndex) {
  const StoredData before = data;
  if (edit != PoiMatching::kNone)
    EditStoredLabel(data, edited, edit, groupIndex);
  else
    ReplaceGroupIndex(data, groupIndex);
  if (data == before && f1 == groupIndex)
    return Rewritten::kKept;
  if (update.Update(rowId, groupIndex, BlobOf(data),
                    data ? static_cast<std::int32_t>(data->size()) : 0) != 0)
    return Rewritten::kFailed;
  return Rewritten::kChanged;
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

// A POI rewritten by the update, as the preview notes it.
ImportChanges::Poi Noted(std::int32_t rowId, const std::optional<std::u16string>& group,
                         const StoredData& data) {
  PoiLabel label = StoredLabel(data);
  return {rowId,           group,         std::move(label.name), std::move(label.description),
          label.longitude, label.latitude};
}

// Says which hidden and deleted POIs, which the file did not show, went
// with their group.
void ReportGoneWithGroups(const UpdateCounts& counts, const StoredPoiTables& stored,
                          const std::string& file, Messages& messages) {
  for (const auto& [group, gone] : counts.goneWithGroup) {
    const auto& [hidden, deleted] = gone;
    std::string what;
    if (hidden > 0)
      what = std::to_string(hidden) + (hidden == 1 ? " hidden POI" : " hidden POIs");
    if (hidden > 0 && deleted > 0)
      what += " and ";
    if (deleted > 0)
      what += std::to_string(deleted) + (deleted == 1 ? " deleted POI" : " deleted POIs");
    messages.Counts(file + ": " + what + " went with the group \"" +
                    Utf16ToUtf8(stored.groups()[static_cast<std::size_t>(group)].name) +
                    "\", which the file no longer holds");
  }
}

void Report(const UpdateCounts& counts, const std::string& file, const ImportOptions& options,
            Messages& messages) {
  const auto n = [](std::int64_t count) { return std::to_string(count); };
  std::string line = file + ": ";
  if (options.dryRun)
    line += "dry run, left as it was: ";
  if (options.add) {
    line += "POIs: " + n(counts.poisAdded) + " added, " + n(counts.poisAlreadyThere) +
            " already there; groups: " + n(counts.groupsAdded) + " added";
  } else {
    line += "POIs: " + n(counts.poisKept) + " kept";
    if (counts.poisKeptHidden > 0)
      line += ", " + n(counts.poisKeptHidden) + " kept hidden or deleted";
    line += ", " + n(counts.poisChanged) + " changed, " + n(counts.poisAdded) + " added, " +
            n(counts.poisDeleted) + " deleted; groups: " + n(counts.groupsKept) + " kept";
    if (counts.groupsRenamed > 0)
      line += " (" + n(counts.groupsRenamed) + " renamed)";
    line += ", " + n(counts.groupsAdded) + " added, " + n(counts.groupsDeleted) + " deleted";
  }
  messages.Counts(line);
}

// A stored group taken by a folder of another name: its record with the
// folder's name, packed over the stored bytes, so that every other field and
// the padding stay.
ImportStatus RenameGroup(PoiDatabase& database, std::int32_t rowId, const std::u16string& name,
                         Messages& messages) {
  std::vector<std::uint8_t> data;
  if (database.FetchData(kGroupTable, rowId, data) != 0)
    return Failed(database, kGroupTable, messages);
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
    return Failed(database, kGroupTable, messages);
  return ImportStatus::kOk;
}

// Deletes the stored rows that go: groups not taken, and POIs neither taken
// nor staying with their group.
ImportStatus DeleteRows(PoiDatabase& database, const StoredPoiTables& stored,
                        const PoiMatching& matching, UpdateCounts& counts, ImportChanges* changes,
                        Messages& messages) {
  RowDelete deleteGroup;
  RowDelete deleteLabel;
  if (deleteGroup.Prepare(database, kGroupTable) != 0)
    return Failed(database, kGroupTable, messages);
  if (deleteLabel.Prepare(database, kLabelTable) != 0)
    return Failed(database, kLabelTable, messages);
  for (std::size_t i = 0; i < stored.groups().size(); ++i) {
    if (matching.storedGroupPosition[i] != PoiMatching::kNoMatch)
      continue;
    if (deleteGroup.Delete(stored.groups()[i].rowId) != 0)
      return Failed(database, kGroupTable, messages);
    ++counts.groupsDeleted;
  }
  for (std::size_t i = 0; i < stored.pois().size(); ++i) {
    const StoredPoiTables::Poi& poi = stored.pois()[i];
    if (matching.storedTaken[i] || matching.StaysUntaken(stored, poi))
      continue;
    if (deleteLabel.Delete(poi.rowId) != 0)
      return Failed(database, kLabelTable, messages);
    ++counts.poisDeleted;
    if (changes != nullptr)
      changes->deleted.push_back(poi.rowId);
    if (!poi.shown && stored.HasGroup(poi)) {
      auto& gone = counts.goneWithGroup[poi.groupIndex];
      ++(poi.deleted ? gone.second : gone.first);
    }
  }
  return ImportStatus::kOk;
}

// The POIs of the document in order, each kept, changed or inserted, with
// the line "SerializePoi(i/count)" before every thousandth; then the POIs
// that stay with their group, changed where the group moved.
ImportStatus StorePois(PoiDatabase& database, const PtrList<PoiGroup>& groups,
                       const DocumentPois& pois, const StoredPoiTables& stored,
                       const PoiMatching& matching, UpdateCounts& counts, ImportChanges* changes,
                       Messages& messages) {
  InsertStatement insert;
  RowUpdate update;
  RowFetch select;
  if (insert.Prepare(database, kLabelTable) != 0 || update.Prepare(database, kLabelTable) != 0 ||
      select.Prepare(database, kLabelTable) != 0)
    return Failed(database, kLabelTable, messages);
  // Rewrites a stored POI's row with its group's new position and, for an
  // edited POI of the document, the edited field; a row whose bytes come
  // out as they were is kept, not written.
  StoredData data;
  std::optional<std::int64_t> f1;
  PoiLabel edited;
  const auto rewrite = [&](const StoredPoiTables::Poi& poi, std::int32_t position,
                           std::int32_t index, std::uint8_t edit,
                           const std::optional<std::u16string>& group) {
    if (select.Fetch(poi.rowId, data, f1) != 0)
      return Failed(database, kLabelTable, messages);
    if (edit != PoiMatching::kNone)
      pois.Fill(index, edited);
    switch (RewriteStoredLabel(update, poi.rowId, data, f1, edited, edit, position)) {
      case Rewritten::kFailed:
        return Failed(database, kLabelTable, messages);
      case Rewritten::kKept:
        ++(poi.shown ? counts.poisKept : counts.poisKeptHidden);
        return ImportStatus::kOk;
      case Rewritten::kChanged:
        break;
    }
    ++counts.poisChanged;
    if (changes != nullptr)
      changes->changed.push_back(Noted(poi.rowId, group, data));
    return ImportStatus::kOk;
  };

  PoiLabel label;  // one record, refilled for each new POI
  const std::int32_t count = pois.Count();
  for (std::int32_t i = 0; i < count; ++i) {
    if (i != 0 && i % 1000 == 0)
      messages.Progress("SerializePoi(" + std::to_string(i) + "/" + std::to_string(count) + ")\n");
    const auto at = static_cast<std::size_t>(i);
    const std::int32_t position =
        matching.groupPosition[static_cast<std::size_t>(pois.GroupIndex(i))];
    if (matching.poiStored[at] == PoiMatching::kNoMatch) {
      pois.Fill(i, label);
      label.groupIndex = position;
      if (SaveLabel(database, label, insert, messages) != ImportStatus::kOk)
        return ImportStatus::kFailed;
      ++counts.poisAdded;
      if (changes != nullptr)
        changes->added.push_back({0, groups.At(pois.GroupIndex(i))->name, label.name,
                                  label.description, label.longitude, label.latitude});
      continue;
    }
    const StoredPoiTables::Poi& poi =
        stored.pois()[static_cast<std::size_t>(matching.poiStored[at])];
    if (matching.poiEdit[at] != PoiMatching::kNone || poi.groupIndex != position) {
      if (rewrite(poi, position, i, matching.poiEdit[at], groups.At(pois.GroupIndex(i))->name) !=
          ImportStatus::kOk)
        return ImportStatus::kFailed;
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
    else if (rewrite(poi, position, 0, PoiMatching::kNone,
                     stored.groups()[static_cast<std::size_t>(poi.groupIndex)].name) !=
             ImportStatus::kOk)
      return ImportStatus::kFailed;
  }
  return ImportStatus::kOk;
}

// SQLite rolls a transaction back by itself after some errors (an I/O
// error, a full disk); a statement error passed over would then let every
// statement after it commit on its own. Checked before the first write and
// before the commit.
ImportStatus Ended(const std::string& file, Messages& messages) {
  messages.Error("cannot update " + file + ": SQLite ended the transaction after an error");
  return ImportStatus::kFailed;
}

// The update on `database`, in one transaction: committed, or for a dry run
// rolled back once the counts are known.
ImportStatus Update(PoiDatabase& database, PtrList<PoiGroup>& groups, const DocumentPois& pois,
                    const ImportOptions& options, Messages& messages) {
  const std::string& file = database.name();
  Transaction transaction(database);
  if (transaction.Begin() != 0) {
    messages.Error("cannot begin a transaction on " + file + ": " + database.ErrorMessage());
    return ImportStatus::kFailed;
  }
  if (EnsurePoiTables(database, messages) != ImportStatus::kOk)
    return ImportStatus::kFailed;
  StoredPoiTables stored;
  if (stored.Load(database, pois.PositionsExact()) != 0) {
    messages.Error(CannotRead("the POIs of " + file, database.ErrorMessage()));
    return ImportStatus::kFailed;
  }
  transaction.NoteFileBeforeWrites();
  MatchRules rules;
  rules.add = options.add;
  rules.keepGroupsNotNamed = !pois.ShowsGroupsWithoutPois();
  const PoiMatching matching = MatchPois(groups, pois, stored, rules);
  if (!transaction.Active())
    return Ended(file, messages);

  UpdateCounts counts;
  counts.groupsKept = matching.keptGroups;
  // New groups after the kept ones, so that these keep their positions. New
  // rows are inserted before any row is deleted, so that they take IDs after
  // the largest the table held, never one freed by this import: whatever on
  // the device refers to a row by its ID never meets another POI there.
  InsertStatement insert;
  if (insert.Prepare(database, kGroupTable) != 0)
    return Failed(database, kGroupTable, messages);
  for (std::int32_t i = 0; i < groups.Count(); ++i) {
    if (matching.groupStored[static_cast<std::size_t>(i)] != PoiMatching::kNoMatch)
      continue;
    if (SaveGroup(database, *groups.At(i), insert, messages) != ImportStatus::kOk)
      return ImportStatus::kFailed;
    ++counts.groupsAdded;
  }
  for (const std::int32_t folder : matching.newEmptyFolders) {
    PoiGroup group;
    group.InitNew(pois.FoldersWithoutPois()[static_cast<std::size_t>(folder)].fullName);
    if (SaveGroup(database, group, insert, messages) != ImportStatus::kOk)
      return ImportStatus::kFailed;
    ++counts.groupsAdded;
  }
  for (const PoiMatching::Rename& rename : matching.renames) {
    if (RenameGroup(database, stored.groups()[static_cast<std::size_t>(rename.storedGroup)].rowId,
                    rename.name, messages) != ImportStatus::kOk)
      return ImportStatus::kFailed;
    ++counts.groupsRenamed;
  }
  if (StorePois(database, groups, pois, stored, matching, counts, options.changes, messages) !=
      ImportStatus::kOk)
    return ImportStatus::kFailed;
  if (!options.add && DeleteRows(database, stored, matching, counts, options.changes, messages) !=
                          ImportStatus::kOk)
    return ImportStatus::kFailed;
  if (!transaction.Active())
    return Ended(file, messages);
  if (options.dryRun) {
    // Everything but the commit has run: the counts are those of the import.
    ReportGoneWithGroups(counts, stored, file, messages);
    Report(counts, file, options, messages);
    return ImportStatus::kOk;  // the transaction is rolled back as it ends
  }
  if (transaction.Commit() != 0) {
    const std::string why = database.ErrorMessage();
    if (!transaction.CommittedDespiteError()) {
      messages.Error("cannot commit to " + file + ": " + why);
      return ImportStatus::kFailed;
    }
    // The import is in the file, but the sync that makes it last did not
    // happen: said after what it did, and still a failure.
    ReportGoneWithGroups(counts, stored, file, messages);
    Report(counts, file, options, messages);
    messages.Error(file + " holds the import, but it may not be on the medium yet: " + why +
                   "; a power cut before the next sync may undo it");
    return ImportStatus::kFailed;
  }
  ReportGoneWithGroups(counts, stored, file, messages);
  Report(counts, file, options, messages);
  return ImportStatus::kOk;
}

}  // namespace

ImportStatus UpdatePoiTables(PoiDatabase& database, PtrList<PoiGroup>& groups,
                             const DocumentPois& pois, const ImportOptions& options,
                             Messages& messages) {
  if (!options.dryRun)
    return Update(database, groups, pois, options, messages);
  // A dry run works on a private copy of the database in memory: the file
  // is only read (it needs no write permission, and no journal is made
  // beside it), and the copy holds exactly its rows, so the counts are
  // those of the import.
  PoiDatabase copy;
  if (const int status = database.CopyInto(copy); status != 0) {
    messages.Error(CannotRead("the POIs of " + database.name(), database.DescribeError(status)));
    return ImportStatus::kFailed;
  }
  return Update(copy, groups, pois, options, messages);
}
