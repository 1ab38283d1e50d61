/*
 * Writes a batch of POI edits to the tables inside one transaction. ApplyPoiEdits begins it, hands
 * the work to Apply and commits only when Apply reports success. Apply adds the new groups and
 * POIs, then rewrites the changed POIs, then deletes, stopping at the first failure. A helper that
 * fails has already given its message, so its callers just pass the failure up; leaving before the
 * commit is what keeps the edits all or nothing.
 */
#include "pois/poi_edits.h"

#include <string>
#include <utility>

#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/insert_statement.h"
#include "db/row_statements.h"
#include "db/tables.h"
#include "db/transaction.h"
#include "pois/coordinates.h"
#include "pois/poi_matching.h"
#include "pois/poi_store.h"
#include "pois/position_messages.h"
#include "pois/storable_text.h"
#include "text/file_messages.h"
#include "text/utf.h"

namespace {

// The reason comes from the database's current error text, so call this right after the step that
// failed.
ImportStatus Failed(const PoiDatabase& database, const char* table, Messages& messages) {
  messages.Error(CannotWrite(table, database.ErrorMessage()));
  return ImportStatus::kFailed;
}

// A text of an edit as it will be stored.
std::u16string Stored(const std::string& utf8, const std::string& what, Messages& messages) {
  return Storable(Utf8ToUtf16(utf8), what, messages);
}

// A position of an edit in units of the record; says why when it is none.
bool ReadPosition(const std::string& text, const std::string& what, std::int32_t& longitude,
                  std::int32_t& latitude, Messages& messages) {
  // The two outputs are written only on success. They hold degrees times 2^23, so a longitude of
  // 10.5 becomes 88080384.
  const KmlCoordinates position = ReadKmlCoordinates(std::string_view(text));
  if (position.status != KmlCoordinates::Status::kOk) {
    messages.Error("cannot place " + what + ": " +
                   UnusablePosition(position, text, PositionForm::kKmlCoordinates));
    return false;
  }
  longitude = position.fixedLongitude;
  latitude = position.fixedLatitude;
  return true;
}

std::string PoiCalled(std::int32_t rowId) {
  return "POI " + std::to_string(rowId);
}

// A group index of an edit names a stored group or a new one.
bool IsGroup(std::int32_t group, std::int64_t groups, const std::string& what, Messages& messages) {
  // `groups` counts the new groups as well as the stored ones: with 3 stored and 2 new, 0 to 4
  // pass, while 5 and -1 are refused.
  if (group >= 0 && group < groups)
    return true;
  messages.Error("cannot move " + what + " to group " + std::to_string(group) + ": " +
                 "the tables hold " + std::to_string(groups) + " groups");
  return false;
}

// One stored POI changed, its record packed as the update packs an edited
// or moved POI.
ImportStatus Change(PoiDatabase& database, const PoiEdits::Change& change, std::int64_t groups,
                    RowFetch& fetch, RowUpdate& update, Messages& messages) {
  const std::string what = PoiCalled(change.rowId);
  StoredData data;
  std::optional<std::int64_t> f1;
  const int fetched = fetch.Fetch(change.rowId, data, f1);
  if (fetched == SQLITE_NOTFOUND) {
    messages.Error("cannot edit " + what + ": " + database.name() + " holds no POI of that ID");
    return ImportStatus::kFailed;
  }
  if (fetched != 0)
    return Failed(database, kLabelTable, messages);

  // Starting from the stored record keeps the fields the edit does not give, and `fields` marks
  // the replaced ones for RewriteStoredLabel. The row is fetched afresh for every change, so a
  // second change of the same POI builds on the first.
  PoiLabel edited = StoredLabel(data);
  std::uint8_t fields = PoiMatching::kNone;
  if (change.name) {
    edited.name = Stored(*change.name, "the name of " + what, messages);
    fields |= PoiMatching::kName;
  }
  if (change.description) {
    edited.description = Stored(*change.description, "the description of " + what, messages);
    fields |= PoiMatching::kDescription;
  }
  if (change.position) {
    if (!ReadPosition(*change.position, what, edited.longitude, edited.latitude, messages))
      return ImportStatus::kFailed;
    fields |= PoiMatching::kPosition;
  }
  // The target group travels beside the record, whose own groupIndex stays as stored. Without a
  // group in the edit, the stored index is passed on unchecked, so a POI whose index names no
  // group does not fail here.
  std::int32_t group = edited.groupIndex;
  if (change.group) {
    if (!IsGroup(*change.group, groups, what, messages))
      return ImportStatus::kFailed;
    group = *change.group;
  }

  if (RewriteStoredLabel(update, change.rowId, data, f1, edited, fields, group) ==
      Rewritten::kFailed)
    return Failed(database, kLabelTable, messages);
  return ImportStatus::kOk;
}

ImportStatus Apply(PoiDatabase& database, Transaction& transaction, const PoiEdits& edits,
                   Messages& messages) {
  if (EnsurePoiTables(database, messages) != ImportStatus::kOk)
    return ImportStatus::kFailed;
  // Counted before any insert: the new groups are added to this figure below, and a later count
  // would include them twice.
  std::int64_t storedGroups = 0;
  if (database.CountRows(kGroupTable, storedGroups) != 0) {
    messages.Error(CannotRead("the POIs of " + database.name(), database.ErrorMessage()));
    return ImportStatus::kFailed;
  }
  transaction.NoteFileBeforeWrites();
  const std::int64_t groups = storedGroups + static_cast<std::int64_t>(edits.newGroups().size());

  // New rows first, so that they take IDs after the largest the tables
  // held, never one that a deletion frees.
  InsertStatement insertGroup;
  if (insertGroup.Prepare(database, kGroupTable) != 0)
    return Failed(database, kGroupTable, messages);
  // Inserted in the order of the AddGroup calls, because edits name a new group by the stored
  // count plus its place: with 3 stored groups the first new one is index 3, although AddGroup
  // returned 0.
  for (const std::string& name : edits.newGroups()) {
    PoiGroup group;
    group.InitNew(Stored(name, "the name of a new group", messages));
    if (SaveGroup(database, group, insertGroup, messages) != ImportStatus::kOk)
      return ImportStatus::kFailed;
  }
  InsertStatement insertLabel;
  if (insertLabel.Prepare(database, kLabelTable) != 0)
    return Failed(database, kLabelTable, messages);
  for (const PoiEdits::NewPoi& poi : edits.newPois()) {
    const std::string what = "a new POI";
    std::int32_t longitude = 0;
    std::int32_t latitude = 0;
    if (!IsGroup(poi.group, groups, what, messages) ||
        !ReadPosition(poi.position, what, longitude, latitude, messages))
      return ImportStatus::kFailed;
    PoiLabel label;
    label.InitNew(poi.group, Stored(poi.name, "the name of " + what, messages),
                  Stored(poi.description, "the description of " + what, messages), longitude,
                  latitude);
    if (SaveLabel(database, label, insertLabel, messages) != ImportStatus::kOk)
      return ImportStatus::kFailed;
  }

  RowFetch fetch;
  RowUpdate update;
  RowDelete remove;
  if (fetch.Prepare(database, kLabelTable) != 0 || update.Prepare(database, kLabelTable) != 0 ||
      remove.Prepare(database, kLabelTable) != 0)
    return Failed(database, kLabelTable, messages);
  for (const PoiEdits::Change& change : edits.changes()) {
    if (Change(database, change, groups, fetch, update, messages) != ImportStatus::kOk)
      return ImportStatus::kFailed;
  }
  // Deletions follow the changes, so a POI in both lists is edited and then removed; the other way
  // round, Change would not find it and the whole batch would fail. An ID listed twice here fails
  // the batch in that way.
  for (const std::int32_t rowId : edits.deletions()) {
    StoredData data;
    std::optional<std::int64_t> f1;
    // A DELETE that matches no row is no error in SQL, so this fetch is what detects an unknown
    // ID; the data it reads is not used.
    const int fetched = fetch.Fetch(rowId, data, f1);
    if (fetched == SQLITE_NOTFOUND) {
      messages.Error("cannot delete " + PoiCalled(rowId) + ": " + database.name() +
                     " holds no POI of that ID");
      return ImportStatus::kFailed;
    }
    if (fetched != 0 || remove.Delete(rowId) != 0)
      return Failed(database, kLabelTable, messages);
  }
  return ImportStatus::kOk;
}

}  // namespace

ImportStatus ApplyPoiEdits(PoiDatabase& database, const PoiEdits& edits, Messages& messages) {
  const std::string& file = database.name();
  Transaction transaction(database);
  if (transaction.Begin() != 0) {
    messages.Error("cannot begin a transaction on " + file + ": " + database.ErrorMessage());
    return ImportStatus::kFailed;
  }
  if (Apply(database, transaction, edits, messages) != ImportStatus::kOk)
    return ImportStatus::kFailed;
  // SQLite can roll a transaction back by itself after some errors, such as a full disk; there
  // would then be nothing left to commit.
  if (!transaction.Active()) {
    messages.Error("cannot update " + file + ": SQLite ended the transaction after an error");
    return ImportStatus::kFailed;
  }
  if (transaction.Commit() != 0) {
    const std::string why = database.ErrorMessage();
    // This case returns kFailed too, although the file holds the edits, and only the message tells
    // the two apart. Applying the same batch again would add its new groups and POIs a second
    // time.
    if (transaction.CommittedDespiteError())
      messages.Error(file + " holds the edits, but they may not be on the medium yet: " + why +
                     "; a power cut before the next sync may undo them");
    else
      messages.Error("cannot commit to " + file + ": " + why);
    return ImportStatus::kFailed;
  }
  return ImportStatus::kOk;
}
