// The matching of a document against the rows of igo.db, as a function: the
// stored groups and POIs of each case are written to an igo.db of its own
// and read back as an import reads them, the document's folders and POIs
// are built as a walk hands them over, and what MatchPois says becomes of
// each of them is compared with what the case expects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/fixed_point.h"
#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/poi_database.h"
#include "db/ptr_list.h"
#include "db/tables.h"
#include "pois/import_pois.h"
#include "pois/poi_matching.h"
#include "pois/stored_pois.h"
#include "support/test_support.h"
#include "text/utf.h"

using testsupport::GroupBlob;
using testsupport::LabelBlob;
using testsupport::RawDb;
using testsupport::TempDir;

namespace {

// A stored group or a POI may end without a partner, and kNoMatch marks that on either side. kGone
// and kNew are the same value under two names, so that a case reads correctly from the stored side
// and from the document side.
constexpr std::int32_t kGone = PoiMatching::kNoMatch;  // a stored group that goes
constexpr std::int32_t kNew = PoiMatching::kNoMatch;   // a folder that takes no stored group
// The edit marks are bits tested with &, so one value can name several changed fields.
// PoiMatching::kNone means that no field changed.
constexpr auto kName = PoiMatching::kName;
constexpr auto kDescription = PoiMatching::kDescription;
constexpr auto kPosition = PoiMatching::kPosition;

// What becomes of a stored POI: a POI of the document takes it, or nothing
// does and its row stays or goes.
enum class Fate { kTaken, kStays, kGoes };
// A case gives each stored POI one of these states, and Store turns it into the flag bits of the
// record.
enum class Flags { kShown, kHidden, kDeleted };

// Other members refer to a stored group by its place in the case's list, counted from 0. Its row
// ID in igo.db is that place plus 1.
struct StoredGroup {
  const char* name;
  // Positions close up when a group goes: with "Doppelt" gone at index 0, the stored groups at
  // index 1 and 2 are expected at positions 0 and 1.
  std::int32_t position;  // after the import, or kGone
};

// The POIs of a case are listed in ascending ID, the order of their rows.
struct StoredPoi {
  // Check pairs the POIs of a case with the loaded rows one by one, so an entry out of ID order
  // would be compared with another row.
  std::int32_t id;
  // This is an index into storedGroups, not a row ID. It may name no group at all, as the 7 of
  // "Waise" does in a case with two groups.
  std::int32_t group;
  const char* name;
  const char* description;  // null: absent from the record
  // One number serves both axes, so two POIs stand at the same place exactly when their `at` is
  // equal.
  std::int32_t at;          // stands at `at` degrees east and `at` degrees north
  Fate fate;
  // Hidden and deleted POIs are not there to be taken: the document's "Versteckt" at 2 equals the
  // hidden #2 in every field and is still expected to be new, while #2 stays beside it.
  Flags flags = Flags::kShown;
};

// How a POI of the document found its stored row (its ID), if it did.
enum class Pass { kNew, kUnchanged, kMoved, kEdited, kMovedEdited };
// The defaults describe a POI that found no row. Check starts from them too and fills them in only
// for a match, so both sides give the same text for a new POI.
struct Took {
  Pass pass = Pass::kNew;
  std::int32_t id = 0;
  std::uint8_t edit = PoiMatching::kNone;
};
// A near match is not enough. "Stege" with description "neu" at 7 differs from the stored "Steg"
// in name and description, so it is new and #7 goes.
Took New() {
  return {};
}
// All three fields agree and the row belongs to the stored group that the folder takes. An absent
// description counts as equal to an empty one: "Burg" is stored with null, comes with "" and is
// unchanged.
Took Unchanged(std::int32_t id) {
  return {Pass::kUnchanged, id};
}
// The fields agree but the row lies in another group than the one the folder takes. This is
// preferred to an edit: "Bank" at 2 takes #2 from group B, although #1 in its own group A differs
// only in position.
Took Moved(std::int32_t id) {
  return {Pass::kMoved, id};
}
// Exactly one field differs within the folder's own group. If several rows fit, the lowest row
// wins: "Kiosk" at 7 could be #4 with another description or #5 with another name, and takes #4.
Took Edited(std::int32_t id, std::uint8_t edit) {
  return {Pass::kEdited, id, edit};
}
// Across groups an edit counts only if a single row fits. "Quelle", "Ost" at 11 is one field away
// from #2 (description) and from #3 (position), so it takes neither, while "Brunnen" has #1 alone
// and takes it.
Took MovedEdited(std::int32_t id, std::uint8_t edit) {
  return {Pass::kMovedEdited, id, edit};
}

// The description is never null here, unlike that of a stored POI; a placemark without one is
// given as "".
struct DocumentPoi {
  const char* name;
  const char* description;
  std::int32_t at;
  Took took;
};

// A folder with POIs of its own: a group of the document.
struct Folder {
  const char* name;
  // This is an index into storedGroups. Without a common name, the shared POIs decide: "Bäckerei"
  // has one unedited POI of the two that group 0 shows and takes it, while "Neu" has one of three
  // and is new.
  std::int32_t stored;  // the stored group it takes, or kNew
  // New groups line up behind the kept ones. With four stored groups kept, the new folders "C" and
  // "Umbenannt" stand at 4 and 5, though "C" comes before the second "A" in the document.
  std::int32_t position;
  std::vector<DocumentPoi> pois;
};

// A folder without POIs of its own; `empty` when it holds no folder either.
struct FolderWithoutPois {
  const char* name;
  // Only a folder that is empty in this sense can take over a stored group of another name or
  // become a new group. "Oberordner" is not empty, so "Alt leer" goes to "Neu 1" instead.
  bool empty;
  bool newGroup;  // becomes a new empty group
};

// A rename needs one clear source. "Z" with x1, x2 and y1 draws on two groups that no folder took
// by name, so neither is renamed. When "Y" is taken by its own folder, y2 no longer counts and "Z"
// renames "X".
struct Rename {
  std::int32_t storedGroup;
  const char* name;
};

// The cases use designated initializers, which must follow the order in which these members are
// declared. Members with a default can be left out.
struct Case {
  const char* what;
  // Left out, this means a plain update, in which stored POIs that nothing takes may go. Setting
  // `add` also changes what Check expects of rows that were not taken.
  MatchRules rules = {};
  std::vector<StoredGroup> storedGroups;
  std::vector<StoredPoi> storedPois;
  std::vector<Folder> folders;
  std::vector<FolderWithoutPois> foldersWithoutPois = {};
  std::vector<Rename> renames = {};
};

std::int32_t Fixed(std::int32_t degrees) {
  // The cases stay between 1 and 30 degrees, which is valid for both latitude and longitude and
  // fits the 32-bit result.
  return static_cast<std::int32_t>(degrees * kUnitsPerDegree);
}

// The outcome in words, so that a failure shows which row went astray.
std::string GroupFate(const char* name, std::int32_t position) {
  // Gives "Alt: goes" or "B: at 1".
  return std::string(name) + (position == kGone ? ": goes" : ": at " + std::to_string(position));
}

// For example "B: takes stored group 1, at 1", or "Neu: new, at 0" for a folder without a stored
// group.
std::string FolderFate(const char* name, std::int32_t stored, std::int32_t position) {
  return std::string(name) +
         (stored == kNew ? ": new" : ": takes stored group " + std::to_string(stored)) + ", at " +
         std::to_string(position);
}

// For example "Turm: edited #2, position" or "Neu: new". The ID is left out for a new POI, because
// it has no row yet.
std::string PoiFate(const char* name, const Took& took) {
  static const char* const kPasses[] = {"new", "unchanged", "moved", "edited", "moved and edited"};
  // The pass is used as an index, so the texts must stay in the order of the enumerators of Pass.
  std::string text = std::string(name) + ": " + kPasses[static_cast<int>(took.pass)];
  if (took.pass != Pass::kNew)
    text += " #" + std::to_string(took.id);
  if (took.edit & kName)
    text += ", name";
  if (took.edit & kDescription)
    text += ", description";
  if (took.edit & kPosition)
    text += ", position";
  return text;
}

std::string StoredPoiFate(std::int32_t id, Fate fate) {
  // Indexed by Fate in the same way, so a new enumerator needs its text at the same place.
  static const char* const kFates[] = {"taken", "stays", "goes"};
  return "#" + std::to_string(id) + ": " + kFates[static_cast<int>(fate)];
}

std::string RenameText(std::int32_t storedGroup, const std::string& name) {
  return "stored group " + std::to_string(storedGroup) + " as " + name;
}

// Each case runs Store, then Walk, then MatchPois, then Check. The members carry the state between
// these steps: Store fills stored_, Walk fills groups_ and pois_, and Check reads stored_ and
// pois_ again to interpret the indices in the result.
class PoisMatchingTest : public ::testing::Test {
 protected:
  // The stored rows of `c` as an import reads them back from igo.db.
  void Store(const Case& c, const std::string& path) {
    {
      // The inner block closes this connection before the import's own reader opens the file.
      RawDb raw(path);
      // A single transaction covers the tables and all rows, which spares a commit for each
      // insert.
      raw.Exec("begin");
      raw.CreateTable(kGroupTable);
      raw.CreateTable(kLabelTable);
      // IDs run from 1 in list order, so that reading the rows in ID order gives back the indices
      // used by the case.
      for (std::size_t i = 0; i < c.storedGroups.size(); ++i)
        raw.Insert(kGroupTable, static_cast<std::int64_t>(i) + 1, 0, 0, std::nullopt,
                   GroupBlob(Utf8ToUtf16(c.storedGroups[i].name)));
      for (const StoredPoi& poi : c.storedPois) {
        std::uint32_t flags = 8;  // as a new record holds them
        if (poi.flags == Flags::kHidden)
          flags |= PoiLabel::kHiddenFlag;
        if (poi.flags == Flags::kDeleted)
          flags |= PoiLabel::kDeletedFlag;
        // Null leaves the description out of the record, whereas "" stores an empty one. Both
        // forms occur in the cases and must match alike.
        std::optional<std::u16string> description;
        if (poi.description != nullptr)
          description = Utf8ToUtf16(poi.description);
        // The group index goes into the row's column and into the record, and both must agree as
        // they do in a real table.
        raw.Insert(kLabelTable, poi.id, poi.group, 0, std::nullopt,
                   LabelBlob(poi.group, Utf8ToUtf16(poi.name), description, Fixed(poi.at),
                             Fixed(poi.at), flags));
      }
      raw.Exec("commit");
    }
    // The database object ends with this function, while MatchPois and Check go on using what was
    // loaded into stored_.
    PoiDatabase database;
    ASSERT_EQ(database.Open(Utf8ToUtf16(path).c_str(), OpenMode::kReadOnly), 0);
    ASSERT_EQ(stored_.Load(database), 0);
    // Every row must be loaded, including hidden and deleted ones and those of no group, because
    // Check walks both lists by the same index.
    ASSERT_EQ(stored_.pois().size(), c.storedPois.size());
  }

  // The document of `c` as a walk of it gives its groups and POIs.
  void Walk(const Case& c) {
    // All cases run in one test and share the fixture, so the folders and POIs of the case before
    // have to be removed first.
    groups_.Clear();
    pois_.Clear();
    for (std::size_t f = 0; f < c.folders.size(); ++f) {
      auto group = std::make_unique<PoiGroup>();
      group->name = Utf8ToUtf16(c.folders[f].name);
      groups_.Push(std::move(group));
      // The folder's index f is the POI's group index, so groups must be pushed in the same order
      // as folders are counted here.
      for (const DocumentPoi& poi : c.folders[f].pois)
        pois_.Add(static_cast<std::int32_t>(f), pois_.Keep(poi.name), pois_.Keep(poi.description),
                  Fixed(poi.at), Fixed(poi.at));
    }
    // These folders form a list of their own, counted from 0 apart from the folders with POIs. The
    // indices in newEmptyFolders refer to this list.
    for (const FolderWithoutPois& folder : c.foldersWithoutPois)
      pois_.AddFolderWithoutPois(Utf8ToUtf16(folder.name), folder.empty);
  }

  // Both sides become lists of sentences that are compared as a whole, so a failure prints the
  // full outcome. The comparisons do not stop the function, so one run can report several wrong
  // lists; only a wrong size does, because the loops index by it.
  void Check(const Case& c, const PoiMatching& matching) {
    std::vector<std::string> expected;
    std::vector<std::string> actual;
    std::int32_t kept = 0;
    ASSERT_EQ(matching.storedGroupPosition.size(), c.storedGroups.size());
    for (std::size_t g = 0; g < c.storedGroups.size(); ++g) {
      expected.push_back(GroupFate(c.storedGroups[g].name, c.storedGroups[g].position));
      actual.push_back(GroupFate(c.storedGroups[g].name, matching.storedGroupPosition[g]));
      // Counts the stored groups expected to remain, whether or not a folder takes them. With
      // "Anders" gone and three others kept, keptGroups must be 3.
      kept += c.storedGroups[g].position != kGone ? 1 : 0;
    }
    EXPECT_EQ(actual, expected) << "stored groups";
    EXPECT_EQ(matching.keptGroups, kept);

    expected.clear();
    actual.clear();
    ASSERT_EQ(matching.groupStored.size(), c.folders.size());
    ASSERT_EQ(matching.groupPosition.size(), c.folders.size());
    for (std::size_t f = 0; f < c.folders.size(); ++f) {
      const Folder& folder = c.folders[f];
      expected.push_back(FolderFate(folder.name, folder.stored, folder.position));
      actual.push_back(FolderFate(folder.name, matching.groupStored[f], matching.groupPosition[f]));
    }
    EXPECT_EQ(actual, expected) << "folders";

    expected.clear();
    actual.clear();
    for (const Rename& rename : c.renames)
      expected.push_back(RenameText(rename.storedGroup, rename.name));
    for (const PoiMatching::Rename& rename : matching.renames)
      actual.push_back(RenameText(rename.storedGroup, Utf16ToUtf8(rename.name)));
    // The order of renames is not part of what a case expects, so both lists are sorted before
    // they are compared.
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected) << "renames";

    expected.clear();
    actual.clear();
    for (std::size_t f = 0; f < c.foldersWithoutPois.size(); ++f)
      if (c.foldersWithoutPois[f].newGroup)
        expected.push_back(c.foldersWithoutPois[f].name);
    // An index outside the list becomes a text such as "folder 9", so a wrong result shows up as a
    // mismatch instead of reading past the end.
    for (const std::int32_t f : matching.newEmptyFolders)
      actual.push_back(f >= 0 && static_cast<std::size_t>(f) < c.foldersWithoutPois.size()
                           ? c.foldersWithoutPois[static_cast<std::size_t>(f)].name
                           : "folder " + std::to_string(f));
    // Not sorted, unlike the renames: new empty groups must come in the order of their folders.
    EXPECT_EQ(actual, expected) << "new empty groups";

    // A POI that takes a stored one of another group than its folder's
    // moved there.
    expected.clear();
    actual.clear();
    const auto& storedPois = stored_.pois();
    ASSERT_EQ(matching.poiStored.size(), static_cast<std::size_t>(pois_.Count()));
    ASSERT_EQ(matching.poiEdit.size(), matching.poiStored.size());
    // The result lists the document's POIs in one sequence across all folders, in the order in
    // which Walk added them, so i is not reset for each folder.
    std::size_t i = 0;
    for (std::size_t f = 0; f < c.folders.size(); ++f) {
      for (const DocumentPoi& poi : c.folders[f].pois) {
        expected.push_back(PoiFate(poi.name, poi.took));
        Took took;
        // The value is an index into the loaded rows, not an ID; the ID for the text is looked up
        // from the row.
        if (const std::int32_t row = matching.poiStored[i]; row != PoiMatching::kNoMatch) {
          const StoredPoiTables::Poi& taken = storedPois[static_cast<std::size_t>(row)];
          // A new folder has kNoMatch as its stored group, so whatever it takes counts as moved:
          // "Eins" comes from group 0 into the new "Neu" and is Moved(1).
          const bool moved = taken.groupIndex != matching.groupStored[f];
          took.edit = matching.poiEdit[i];
          took.id = taken.rowId;
          // The result holds no pass as such. It is derived from two facts, whether the group
          // differs and whether any field was edited, which give the four kinds of match.
          if (took.edit == PoiMatching::kNone)
            took.pass = moved ? Pass::kMoved : Pass::kUnchanged;
          else
            took.pass = moved ? Pass::kMovedEdited : Pass::kEdited;
        }
        actual.push_back(PoiFate(poi.name, took));
        ++i;
      }
    }
    EXPECT_EQ(actual, expected) << "POIs of the document";

    // Adding deletes nothing; an update keeps a stored POI that nothing
    // took only as StaysUntaken says.
    expected.clear();
    actual.clear();
    ASSERT_EQ(matching.storedTaken.size(), storedPois.size());
    for (std::size_t row = 0; row < storedPois.size(); ++row) {
      // The expected ID comes from the case and the actual one from the loaded row, so rows in
      // another order than listed fail here too.
      expected.push_back(StoredPoiFate(c.storedPois[row].id, c.storedPois[row].fate));
      Fate fate = Fate::kGoes;
      // A taken row comes first, whatever the rules say. StaysUntaken is asked only about the rest
      // of an update: the hidden #2 stays with its kept group "A", while the hidden #5 goes with
      // "B".
      if (matching.storedTaken[row])
        fate = Fate::kTaken;
      else if (c.rules.add || matching.StaysUntaken(stored_, storedPois[row]))
        fate = Fate::kStays;
      actual.push_back(StoredPoiFate(storedPois[row].rowId, fate));
    }
    EXPECT_EQ(actual, expected) << "stored POIs";
  }

  TempDir dir_;
  StoredPoiTables stored_;
  PtrList<PoiGroup> groups_;
  DocumentPois pois_;
};

// The table covers groups first, then POIs, since a POI is moved or not depending on the group its
// folder takes. Among namesakes, the first "Doppelt" shares one POI with each group and the second
// shares two with group 0. The larger share is settled first, so the second folder takes group 0,
// the first is left with group 1, and a1 counts as moved.
TEST_F(PoisMatchingTest, StoredRowsAndDocumentGiveWhatStaysChangesAndGoes) {
  using enum Fate;
  // Shown POIs are the default and leave the flag out, so only the other two states need short
  // names in the table.
  constexpr Flags kHidden = Flags::kHidden;
  constexpr Flags kDeleted = Flags::kDeleted;
  const Case cases[] = {
      {.what = "unchanged, moved, edited in one field; two fields edited is new",
       .storedGroups = {{"A", 0}, {"B", 1}},
       .storedPois = {{1, 0, "Burg", nullptr, 1, kTaken},
                      {2, 0, "Turm", "", 2, kTaken},
                      {3, 0, "Tor", "Eingang", 3, kTaken},
                      {4, 1, "Mühle", "", 4, kTaken},
                      {5, 1, "Brücke", "", 5, kTaken},
                      {6, 1, "Kirche", "", 6, kGoes},
                      {7, 1, "Steg", "", 7, kGoes}},
       .folders = {{"A",
                    0,
                    0,
                    {{"Burg", "", 1, Unchanged(1)},
                     {"Turm", "", 9, Edited(2, kPosition)},
                     {"Mühle", "", 4, Moved(4)},
                     {"Tor", "Ausgang", 3, Edited(3, kDescription)}}},
                   {"B",
                    1,
                    1,
                    {{"Bruecke", "", 5, Edited(5, kName)},
                     {"Stege", "neu", 7, New()},
                     {"Neu", "", 10, New()}}}}},
      {.what = "moved and edited: one candidate is taken, two leave the POI new",
       .storedGroups = {{"A", 0}, {"B", 1}},
       .storedPois = {{1, 0, "Brunnen", "", 7, kTaken},
                      {2, 0, "Quelle", "Nord", 11, kGoes},
                      {3, 0, "Quelle", "Ost", 13, kGoes},
                      {4, 1, "Markt", "", 20, kTaken}},
       .folders = {{"A", 0, 0, {{"Rathaus", "", 30, New()}}},
                   {"B",
                    1,
                    1,
                    {{"Markt", "", 20, Unchanged(4)},
                     {"Brunnen", "", 8, MovedEdited(1, kPosition)},
                     {"Quelle", "Ost", 11, New()}}}}},
      {.what = "the same POI in another group comes before an edit in its own",
       .storedGroups = {{"A", 0}, {"B", 1}},
       .storedPois = {{1, 0, "Bank", "", 1, kGoes}, {2, 1, "Bank", "", 2, kTaken}},
       .folders = {{"A", 0, 0, {{"Bank", "", 2, Moved(2)}}}},
       .foldersWithoutPois = {{"B", true, false}}},
      {.what = "of several stored POIs that fit, the first in row order",
       .storedGroups = {{"A", 0}},
       .storedPois = {{1, 0, "Bank", "", 1, kTaken},
                      {2, 0, "Bank", "", 1, kTaken},
                      {3, 0, "Bank", "", 1, kGoes},
                      {4, 0, "Kiosk", "alt", 7, kTaken},
                      {5, 0, "Kiosk 2", "", 7, kGoes}},
       .folders = {{"A",
                    0,
                    0,
                    {{"Bank", "", 1, Unchanged(1)},
                     {"Bank", "", 1, Unchanged(2)},
                     {"Kiosk", "", 7, Edited(4, kDescription)}}}}},
      {.what = "a folder renamed, with one of its two POIs edited, keeps the group and its hidden "
               "POI",
       .storedGroups = {{"Café & Bäckerei", 0}, {"Museen", 1}},
       .storedPois = {{1, 0, "Brot", "", 1, kTaken},
                      {2, 0, "Kuchen", "", 2, kTaken},
                      {3, 0, "Alt", "", 3, kStays, kHidden},
                      {4, 1, "Burg", "", 4, kTaken}},
       .folders =
           {{"Bäckerei", 0, 0, {{"Brot", "", 1, Unchanged(1)}, {"Torte", "", 2, Edited(2, kName)}}},
            {"Museen", 1, 1, {{"Burg", "", 4, Unchanged(4)}}}},
       .renames = {{0, "Bäckerei"}}},
      {.what = "a folder holding less than half of a group is a new one, its POI moved there",
       .storedGroups = {{"Alt", kGone}},
       .storedPois = {{1, 0, "Eins", "", 1, kTaken},
                      {2, 0, "Zwei", "", 2, kGoes},
                      {3, 0, "Drei", "", 3, kGoes}},
       .folders = {{"Neu", kNew, 0, {{"Eins", "", 1, Moved(1)}, {"Vier", "", 4, New()}}}}},
      {.what = "a folder holding POIs of two groups not taken renames neither",
       .storedGroups = {{"X", kGone}, {"Y", kGone}},
       .storedPois = {{1, 0, "x1", "", 1, kTaken},
                      {2, 0, "x2", "", 2, kTaken},
                      {3, 1, "y1", "", 3, kTaken},
                      {4, 1, "y2", "", 4, kGoes}},
       .folders = {{"Z",
                    kNew,
                    0,
                    {{"x1", "", 1, Moved(1)}, {"x2", "", 2, Moved(2)}, {"y1", "", 3, Moved(3)}}}}},
      {.what = "POIs of groups taken by name, alone or as namesakes, leave a rename",
       .storedGroups = {{"X", 0}, {"Y", 1}, {"D", 2}, {"D", 3}},
       .storedPois = {{1, 0, "x1", "", 1, kTaken},
                      {2, 0, "x2", "", 2, kTaken},
                      {3, 1, "y1", "", 3, kTaken},
                      {4, 1, "y2", "", 4, kTaken},
                      {5, 2, "d1", "", 5, kTaken},
                      {6, 3, "e1", "", 6, kTaken},
                      {7, 3, "e2", "", 7, kTaken}},
       .folders = {{"Y", 1, 1, {{"y1", "", 3, Unchanged(3)}}},
                   {"D", 2, 2, {{"d1", "", 5, Unchanged(5)}}},
                   {"D", 3, 3, {{"e1", "", 6, Unchanged(6)}}},
                   {"Z",
                    0,
                    0,
                    {{"x1", "", 1, Unchanged(1)},
                     {"x2", "", 2, Unchanged(2)},
                     {"y2", "", 4, Moved(4)},
                     {"e2", "", 7, Moved(7)}}}},
       .renames = {{0, "Z"}}},
      {.what = "one folder of two namesakes keeps the group it shares POIs with; the other goes "
               "with its hidden POI",
       .storedGroups = {{"Doppelt", kGone}, {"Doppelt", 0}, {"Andere", 1}},
       .storedPois = {{1, 0, "a1", "", 1, kGoes},
                      {2, 0, "a2", "", 2, kGoes, kHidden},
                      {3, 1, "b1", "", 3, kTaken},
                      {4, 1, "b2", "", 4, kTaken},
                      {5, 2, "c", "", 5, kTaken}},
       .folders = {{"Doppelt", 1, 0, {{"b1", "", 3, Unchanged(3)}, {"b2", "", 4, Unchanged(4)}}},
                   {"Andere", 2, 1, {{"c", "", 5, Unchanged(5)}}}}},
      {.what = "namesakes: the pair that shares most goes first",
       .storedGroups = {{"Doppelt", 0}, {"Doppelt", 1}},
       .storedPois = {{1, 0, "a1", "", 1, kTaken},
                      {2, 0, "a2", "", 2, kTaken},
                      {3, 0, "a3", "", 3, kTaken},
                      {4, 1, "b1", "", 4, kTaken},
                      {5, 1, "b2", "", 5, kGoes}},
       .folders = {{"Doppelt", 1, 1, {{"a1", "", 1, Moved(1)}, {"b1", "", 4, Unchanged(4)}}},
                   {"Doppelt", 0, 0, {{"a2", "", 2, Unchanged(2)}, {"a3", "", 3, Unchanged(3)}}}}},
      {.what = "namesakes that share nothing pair in document, then row order",
       .storedGroups = {{"Doppelt", 0}, {"Doppelt", 1}},
       .storedPois = {{1, 0, "alt1", "", 1, kGoes}, {2, 1, "alt2", "", 2, kGoes}},
       .folders = {{"Doppelt", 0, 0, {{"neu1", "", 10, New()}}},
                   {"Doppelt", 1, 1, {{"neu2", "", 11, New()}}}}},
      {.what = "an empty namesake stays where it is",
       .storedGroups = {{"Doppelt", 0}, {"Doppelt", 1}},
       .storedPois = {{1, 1, "b1", "", 1, kTaken}},
       .folders = {{"Doppelt", 1, 1, {{"b1", "", 1, Unchanged(1)}}}},
       .foldersWithoutPois = {{"Doppelt", true, false}}},
      {.what = "empty folders take the stored groups that show no POI, then are new",
       .storedGroups = {{"Anders", kGone}, {"Alt leer", 0}, {"Nur versteckt", 1}, {"Voll", 2}},
       .storedPois = {{1, 0, "a", "", 1, kGoes},
                      {2, 2, "h", "", 2, kStays, kHidden},
                      {3, 3, "v", "", 3, kTaken}},
       .folders = {{"Voll", 3, 2, {{"v", "", 3, Unchanged(3)}}}},
       .foldersWithoutPois = {{"Oberordner", false, false},
                              {"Neu 1", true, false},
                              {"Neu 2", true, false},
                              {"Neu 3", true, true}},
       .renames = {{1, "Neu 1"}, {2, "Neu 2"}}},
      {.what = "a folder with subfolders only keeps its namesake, emptied",
       .storedGroups = {{"Oben", 0}},
       .storedPois = {{1, 0, "p", "", 1, kTaken}},
       .folders = {{"Unten", kNew, 1, {{"p", "", 1, Moved(1)}}}},
       .foldersWithoutPois = {{"Oben", false, false}}},
      {.what = "hidden and deleted POIs stay with their group and go with it; one of no group goes",
       .storedGroups = {{"A", 0}, {"B", kGone}},
       .storedPois = {{1, 0, "a", "", 1, kTaken},
                      {2, 0, "Versteckt", "", 2, kStays, kHidden},
                      {3, 0, "Gelöscht", "", 3, kStays, kDeleted},
                      {4, 1, "b", "", 4, kGoes},
                      {5, 1, "hb", "", 5, kGoes, kHidden},
                      {6, 7, "Waise", "", 6, kGoes}},
       .folders =
           {{"A",
             0,
             0,
             {{"a", "", 1, Unchanged(1)}, {"Versteckt", "", 2, New()}, {"Waise", "", 6, New()}}}}},
      {.what = "adding: the first group of a name not taken, unchanged POIs only, nothing goes",
       .rules = {.add = true},
       .storedGroups = {{"A", 0}, {"B", 1}, {"A", 2}, {"Alt leer", 3}},
       .storedPois = {{1, 0, "Burg", "", 1, kTaken},
                      {2, 0, "Turm", "", 2, kStays},
                      {3, 1, "Mühle", "", 4, kStays},
                      {4, 0, "Versteckt", "", 5, kStays, kHidden},
                      {5, 2, "Zweites", "", 6, kTaken}},
       .folders = {{"A", 0, 0, {{"Burg", "", 1, Unchanged(1)}, {"Turm", "", 9, New()}}},
                   {"C", kNew, 4, {{"Zweites", "", 6, New()}}},
                   {"A", 2, 2, {{"Zweites", "", 6, Unchanged(5)}}},
                   {"Umbenannt", kNew, 5, {{"Mühle", "", 4, New()}}}},
       .foldersWithoutPois = {{"Leer", true, true}}},
      {.what = "a document that cannot show empty groups keeps the groups it does not name",
       .rules = {.keepGroupsNotNamed = true},
       .storedGroups = {{"A", 0}, {"B", 1}},
       .storedPois = {{1, 0, "a1", "", 1, kGoes},
                      {2, 0, "a2", "", 2, kGoes},
                      {3, 0, "h", "", 3, kStays, kHidden},
                      {4, 1, "b1", "", 4, kTaken}},
       .folders = {{"B", 1, 1, {{"b1", "", 4, Unchanged(4)}}},
                   {"C", kNew, 2, {{"c", "", 5, New()}}}}},
  };
  // Numbers the files igo0.db, igo1.db and so on, so each case creates its tables in a new file.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store(c, dir_.File("igo" + std::to_string(n++) + ".db"));
    // ASSERT in Store leaves only Store itself. Without this check the case would go on to match
    // against rows that were not loaded.
    if (HasFatalFailure())
      return;
    Walk(c);
    // The matching works on the loaded rows and the built document alone; igo.db is no longer open
    // at this point.
    Check(c, MatchPois(groups_, pois_, stored_, c.rules));
  }
}

}  // namespace
