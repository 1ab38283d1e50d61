// Edits of single POIs, as the page makes them, against mode e: the same
// edit made in mode d's file and imported gives the same rows, and nothing
// but the edited rows changes.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "codec/fixed_point.h"
#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/poi_database.h"
#include "db/tables.h"
#include "pois/poi_edits.h"
#include "support/device_db.h"
#include "support/recorded_messages.h"
#include "support/test_support.h"
#include "text/utf.h"

using testsupport::Decoded;
using testsupport::PlacemarkOf;
using testsupport::ReadBytes;
using testsupport::ReadFile;
using testsupport::ReadRows;
using testsupport::RecordedMessages;
using testsupport::Replaced;
using testsupport::Row;
using testsupport::RunIgoconv;
using testsupport::TempDir;
using testsupport::WriteDeviceDb;
using testsupport::WriteFile;

namespace {

using Rows = std::map<std::int64_t, Row>;

// A snapshot of both tables keyed by row ID. The tests erase the rows they expect to differ from
// two snapshots and compare the rest, so one comparison catches lost, extra and altered rows.
struct Tables {
  Rows groups;
  Rows labels;
  bool operator==(const Tables&) const = default;
};

Tables Read(const std::string& path) {
  return {ReadRows(path, kGroupTable), ReadRows(path, kLabelTable)};
}

// Commits the edits through a database object that lives only for this call, so callers read the
// tables after it is gone. The shown name is set because the path lies in a temporary directory,
// while the expected messages say "igo.db".
ImportStatus Apply(const std::string& path, const PoiEdits& edits, RecordedMessages& messages) {
  PoiDatabase database;
  EXPECT_EQ(database.Open(Utf8ToUtf16(path).c_str()), 0);
  database.SetShownName("igo.db");
  return ApplyPoiEdits(database, edits, messages);
}

class PoiEditsTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so no test sees the edits of another.
  void SetUp() override { WriteDeviceDb(Db()); }

  std::string Db() const { return dir_.File("igo.db"); }

  TempDir dir_;
};

// Each edit once through ApplyPoiEdits and once as a user makes it in mode
// d's file before mode e: the same rows, the edited one keeping its ID.
TEST_F(PoiEditsTest, AnEditGivesTheRowsOfTheSameEditImported) {
  struct Case {
    const char* what;
    // In order: row ID, name, description, position as text, group position. An empty {} leaves
    // that field as it is stored.
    PoiEdits::Change change;
    std::function<std::string(const std::string& kml)> edit;
  };
  // Replaces text inside one placemark only, so the same text elsewhere in the file stays. The
  // inner lambda captures by copy because it outlives this call and its reference parameters.
  const auto inPlacemark = [](const std::string& name, const std::string& from,
                              const std::string& to) {
    return [=](const std::string& kml) {
      const std::string placemark = PlacemarkOf(kml, name);
      return Replaced(kml, placemark, Replaced(placemark, from, to));
    };
  };
  // Gives the text between the tags; 13 is the length of "<coordinates>".
  const auto coordinatesOf = [](const std::string& placemark) {
    const std::size_t start = placemark.find("<coordinates>") + 13;
    return placemark.substr(start, placemark.find("</coordinates>") - start);
  };
  const Case cases[] = {
      {"a name",
       {7, "Gundel \u00C9tterem", {}, {}, {}},
       inPlacemark("Gundel", "<name>Gundel</name>", "<name>Gundel \u00C9tterem</name>")},
      {"a description",
       {23, {}, "Neu & mehr", {}, {}},
       inPlacemark("Burg", "Zeile 1\nZeile 2", "Neu &amp; mehr")},
      {"a position",
       {24, {}, {}, "17.12345678,-48.25", {}},
       [&](const std::string& kml) {
         const std::string placemark = PlacemarkOf(kml, "Wagen");
         return Replaced(kml, placemark,
                         Replaced(placemark, coordinatesOf(placemark), "17.12345678,-48.25"));
       }},
      {"a group",
       {25, {}, {}, {}, 0},
       [](const std::string& kml) {
         const std::string placemark = PlacemarkOf(kml, "Doppelt");
         const std::string folder = "    <name>Restaurants</name>\n";
         // The placemark is cut out before it is put back under the folder's name line; in the
         // other order the removal could hit the new copy. "Restaurants" is the group at position
         // 0, the one the change names.
         return Replaced(Replaced(kml, placemark, ""), folder, folder + placemark);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir cli;
    TempDir page;
    // Both sides start from the same device database, written anew for each case.
    WriteDeviceDb(cli.File("igo.db"));
    WriteDeviceDb(page.File("igo.db"));
    ASSERT_EQ(RunIgoconv({"d"}, cli.path().string()).exitStatus, 0);
    const std::string kml = ReadBytes(cli.File("igo.kml"));
    const std::string edited = c.edit(kml);
    // An edit that matched nothing would leave the import without anything to do, so this stops
    // the case early.
    ASSERT_NE(edited, kml);
    WriteFile(cli.File("igo.kml"), edited);
    const auto imported = RunIgoconv({"e"}, cli.path().string());
    ASSERT_EQ(imported.exitStatus, 0) << imported.err;
    // The import has to take the edit as a change of the stored row, not as a deletion and an
    // addition, which would give the POI another ID.
    ASSERT_NE(imported.err.find(" 1 changed,"), std::string::npos) << imported.err;

    RecordedMessages messages;
    PoiEdits edits;
    edits.Edit(c.change);
    ASSERT_EQ(Apply(page.File("igo.db"), edits, messages), ImportStatus::kOk);
    EXPECT_TRUE(messages.said.empty());
    EXPECT_EQ(Read(page.File("igo.db")), Read(cli.File("igo.db")));
  }
}

// Name, description, position and group of one POI in one commit: its row
// keeps every other field and byte; no other row changes.
TEST_F(PoiEditsTest, SeveralFieldsOfOnePoiKeepItsRow) {
  const Tables before = Read(Db());
  PoiEdits edits;
  edits.Edit({27, "Vorne", "Beschreibung", "-0.5,0.25", 2});
  RecordedMessages messages;
  ASSERT_EQ(Apply(Db(), edits, messages), ImportStatus::kOk);
  Tables after = Read(Db());
  const PoiLabel was = Decoded(before.labels.at(27));
  const PoiLabel is = Decoded(after.labels.at(27));
  EXPECT_EQ(is.name, u"Vorne");
  EXPECT_EQ(is.description, u"Beschreibung");
  // Positions are stored in units of 1/8388608 degree: -0.5 * 8388608 = -4194304, and 0.25 *
  // 8388608 = 2097152.
  EXPECT_EQ(is.longitude, -4194304);
  EXPECT_EQ(is.latitude, 2097152);
  EXPECT_EQ(is.groupIndex, 2);
  // The group position is held twice, in the record and in column F1, and both must move together.
  EXPECT_EQ(after.labels.at(27).f1, 2);
  // Puts the old values of the five edited fields back into the new record, so that the comparison
  // covers all the other fields.
  PoiLabel rest = is;
  rest.name = was.name;
  rest.description = was.description;
  rest.longitude = was.longitude;
  rest.latitude = was.latitude;
  rest.groupIndex = was.groupIndex;
  EXPECT_EQ(rest, was);
  EXPECT_EQ(after.labels.at(27).hdr, before.labels.at(27).hdr);
  after.labels.erase(27);
  Tables others = before;
  others.labels.erase(27);
  EXPECT_EQ(after, others);
}

// A new group and a POI in it, a POI in a stored group, and a deletion:
// new rows after the largest IDs the tables held, the defaults of a new
// record, the deleted row gone, every other row as it was.
TEST_F(PoiEditsTest, NewRowsFollowTheLargestIdsAndDeletionsGo) {
  const Tables before = Read(Db());
  PoiEdits edits;
  // POIs name their group by position, not by row ID. The four stored groups take positions 0 to
  // 3, and AddGroup counts new groups from 0, so this one is at 4 although its row ID is 31.
  const std::int32_t group = 4 + edits.AddGroup("Tankstellen");
  edits.Add({group, "Aral", "", "13.5,47.25"});
  // Position text may use hexadecimal and exponent forms: 0x1p3 is 8 and -1e1 is -10, as checked
  // below.
  edits.Add({0, "", "neu", "0x1p3,-1e1"});
  edits.Delete(40);  // the last row: its ID is not taken again
  RecordedMessages messages;
  ASSERT_EQ(Apply(Db(), edits, messages), ImportStatus::kOk);
  Tables after = Read(Db());

  ASSERT_EQ(after.groups.size(), 5u);
  // The map is ordered by ID, so its last entry is the row with the largest one.
  const Row& newGroup = after.groups.rbegin()->second;
  EXPECT_EQ(newGroup.id, 31);
  PoiGroup readGroup;
  readGroup.ReadData(newGroup.data.data(), static_cast<std::uint32_t>(newGroup.data.size()));
  EXPECT_EQ(readGroup.name, u"Tankstellen");

  // The IDs follow the order of the Add calls: 41 for the first, 42 for the second.
  ASSERT_EQ(after.labels.count(41), 1u);
  ASSERT_EQ(after.labels.count(42), 1u);
  EXPECT_EQ(after.labels.count(40), 0u);
  const PoiLabel aral = Decoded(after.labels.at(41));
  EXPECT_EQ(aral.groupIndex, 4);
  EXPECT_EQ(after.labels.at(41).f1, 4);
  EXPECT_EQ(aral.name, u"Aral");
  EXPECT_EQ(aral.description, u"");
  EXPECT_EQ(aral.longitude, DegreesToFixedNearest(13.5));
  EXPECT_EQ(aral.latitude, DegreesToFixedNearest(47.25));
  PoiLabel expected;
  // The random value cannot be foreseen, so it is taken from the row itself; every other compared
  // field must match what InitNew sets.
  expected.InitNew(aral.randomValue, 4, u"Aral", u"", aral.longitude, aral.latitude);
  EXPECT_EQ(aral, expected);
  const PoiLabel second = Decoded(after.labels.at(42));
  // An empty name is stored as an empty string, not as an absent one.
  EXPECT_EQ(second.name, u"");
  EXPECT_EQ(second.longitude, DegreesToFixedNearest(8.0));
  EXPECT_EQ(second.latitude, DegreesToFixedNearest(-10.0));

  after.groups.erase(31);
  after.labels.erase(41);
  after.labels.erase(42);
  Tables others = before;
  others.labels.erase(40);
  EXPECT_EQ(after, others);
}

// What names nothing, or no position, fails the whole commit with one
// message and leaves both tables as they were.
TEST_F(PoiEditsTest, AFailedEditChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(PoiEdits&)> make;
    const char* message;
  };
  const Case cases[] = {
      {"an unknown row",
       [](PoiEdits& e) {
         e.Edit({99, "x", {}, {}, {}});
       },
       "cannot edit POI 99: igo.db holds no POI of that ID"},
      {"an unknown row deleted", [](PoiEdits& e) { e.Delete(98); },
       "cannot delete POI 98: igo.db holds no POI of that ID"},
      {"no position",
       [](PoiEdits& e) {
         e.Edit({7, {}, {}, "abc", {}});
       },
       "cannot place POI 7: coordinates \"abc\" do not start with longitude,latitude"},
      {"off the Earth",
       [](PoiEdits& e) {
         e.Add({0, "x", "", "200,10"});
       },
       "cannot place a new POI: coordinates \"200,10\" are no position on the Earth "
       "(longitude 200 is beyond \u00B1180 degrees)"},
      {"an unknown group",
       [](PoiEdits& e) {
         // With four groups stored and none added in this commit, the valid positions are 0 to 3,
         // so 4 is the first one past the end.
         e.Edit({7, {}, {}, {}, 4});
       },
       "cannot move POI 7 to group 4: the tables hold 4 groups"},
  };
  // Read once for all cases: each must leave the tables as they were, so the next starts from the
  // same rows.
  const Tables before = Read(Db());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PoiEdits edits;
    // Two valid edits go before the failing one. If edits were written as they came, row 8 or the
    // added row would show up in the comparison.
    edits.Edit({8, "changed first", {}, {}, {}});
    edits.Add({0, "added first", "", "1,2"});
    c.make(edits);
    RecordedMessages messages;
    EXPECT_EQ(Apply(Db(), edits, messages), ImportStatus::kFailed);
    // Fatal on a mismatch, because the next lines index the first message.
    ASSERT_EQ(messages.said.size(), 1u);
    EXPECT_EQ(messages.said[0].kind, MessageKind::kError);
    EXPECT_EQ(messages.said[0].text, c.message);
    EXPECT_EQ(Read(Db()), before);
  }
}

}  // namespace
