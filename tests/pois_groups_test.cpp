// Mode e keeps the rows of groups the user renamed, emptied or left alone:
// folders matched by name, then by what they hold, through the program on
// an igo.db as a device keeps it, with two groups of the same name.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/tables.h"
#include "support/device_db.h"
#include "support/test_support.h"
#include "text/utf.h"

using testsupport::Decoded;
using testsupport::DeviceGroup;
using testsupport::DeviceLabel;
using testsupport::PlacemarkOf;
using testsupport::RawDb;
using testsupport::ReadBytes;
using testsupport::ReadRows;
using testsupport::Replaced;
using testsupport::Row;
using testsupport::RunIgoconv;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::u16string GroupName(const Row& row) {
  PoiGroup group;
  group.ReadData(row.data.data(), static_cast<std::uint32_t>(row.data.size()));
  return group.name.value_or(u"");
}

// The folder block of mode d's file named `name` (the `nth` of that name).
std::string FolderOf(const std::string& kml, const std::string& name, int nth = 0) {
  std::size_t named = 0;
  for (int i = 0; i <= nth; ++i) {
    named = kml.find("  <Folder>\n    <name>" + name + "</name>\n", i == 0 ? 0 : named + 1);
    EXPECT_NE(named, std::string::npos) << name;
  }
  const std::size_t end = kml.find("  </Folder>\n", named) + 12;
  return kml.substr(named, end - named);
}

class PoiGroupsTest : public ::testing::Test {
 protected:
  // The device database with two groups "Doppelt" after the others: the
  // first holds two POIs and a hidden one, the second one POI.
  void SetUp() override {
    testsupport::WriteDeviceDb(Db());
    RawDb raw(Db());
    raw.Insert(kGroupTable, 33, 0, 12, std::nullopt, DeviceGroup(u"Doppelt"));
    raw.Insert(kGroupTable, 34, 0, 12, std::nullopt, DeviceGroup(u"Doppelt"));
    raw.Insert(kLabelTable, 50, 4, 77, std::nullopt, DeviceLabel(4, u"Erster", u"", 100, 200));
    raw.Insert(kLabelTable, 51, 4, 77, std::nullopt, DeviceLabel(4, u"Zweiter", u"", 300, 400));
    raw.Insert(kLabelTable, 52, 4, 77, std::nullopt,
               DeviceLabel(4, u"Verborgen", u"", 500, 600, 0x1A));
    raw.Insert(kLabelTable, 53, 5, 77, std::nullopt, DeviceLabel(5, u"Dritter", u"", 700, 800));
  }

  std::string Db() const { return dir_.File("igo.db"); }
  std::string Kml() const { return dir_.File("igo.kml"); }
  std::map<std::int64_t, Row> Groups() const { return ReadRows(Db(), kGroupTable); }
  std::map<std::int64_t, Row> Labels() const { return ReadRows(Db(), kLabelTable); }

  RunResult Run(const std::vector<std::string>& args) {
    return RunIgoconv(args, dir_.path().string());
  }

  // Mode d, `edit` on the text of igo.kml, mode e; gives mode e's standard
  // error.
  template <typename Edit>
  std::string RoundTrip(const Edit& edit) {
    EXPECT_EQ(Run({"d"}).exitStatus, 0);
    WriteFile(Kml(), edit(ReadBytes(Kml())));
    const RunResult result = Run({"e"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return result.err;
  }

  TempDir dir_;
};

TEST_F(PoiGroupsTest, AnUneditedRoundTripChangesNothing) {
  const auto groups = Groups();
  const auto labels = Labels();
  const std::string err = RoundTrip([](std::string kml) { return kml; });
  EXPECT_EQ(err,
            "igoconv: igo.db: POIs: 9 kept, 4 kept hidden or deleted, 0 changed, 0 added, 0 "
            "deleted; groups: 6 kept, 0 added, 0 deleted\n");
  EXPECT_EQ(Groups(), groups);
  EXPECT_EQ(Labels(), labels);
}

// Mode d tells a group that holds only hidden POIs from an empty one.
TEST_F(PoiGroupsTest, ExportsTellGroupsShowingNothingFromEmptyOnes) {
  const RunResult result = Run({"d"});
  ASSERT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err,
            "igoconv: warning: 3 hidden POIs and 1 deleted POI are not in igo.kml: importing it "
            "back keeps them while the folder of their group stays; 1 empty group is in igo.kml "
            "as an empty folder: importing it back keeps it while it stays; 1 group holding only "
            "hidden or deleted POIs is in igo.kml as an empty folder: importing it back keeps it "
            "with its POIs while it stays\n");
}

// A renamed folder is its group renamed: the row stays (ID, F2, HDR and
// every field but the name), and so do its hidden and deleted POIs.
TEST_F(PoiGroupsTest, RenamedFoldersKeepTheirRows) {
  struct Case {
    const char* what;
    std::string from;  // the folder's name in mode d's file
    std::string to;
    std::int64_t row;  // the stored group
  };
  const Case cases[] = {
      {"a new name", "Restaurants", "Gastst\xC3\xA4tten", 4},
      {"a change of case", "Restaurants", "RESTAURANTS", 4},
      {"a group holding only a hidden POI", " Nur versteckt", "Keller", 30},
      {"an empty group", "Leere Gruppe", "Neue leere Gruppe", 9},
      {"the first of two namesakes", "Doppelt", "Doppelt (#1)", 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Db());
    SetUp();
    const auto groups = Groups();
    const auto labels = Labels();
    const std::string err = RoundTrip([&](std::string kml) {
      return Replaced(kml, "  <Folder>\n    <name>" + c.from + "</name>\n",
                      "  <Folder>\n    <name>" + c.to + "</name>\n");
    });
    EXPECT_EQ(err,
              "igoconv: igo.db: POIs: 9 kept, 4 kept hidden or deleted, 0 changed, 0 added, 0 "
              "deleted; groups: 6 kept (1 renamed), 0 added, 0 deleted\n");
    EXPECT_EQ(Labels(), labels);
    auto after = Groups();
    ASSERT_EQ(after.size(), groups.size());
    EXPECT_EQ(GroupName(after.at(c.row)), Utf8ToUtf16(c.to));
    PoiGroup before;
    before.ReadData(groups.at(c.row).data.data(),
                    static_cast<std::uint32_t>(groups.at(c.row).data.size()));
    PoiGroup renamed;
    renamed.ReadData(after.at(c.row).data.data(),
                     static_cast<std::uint32_t>(after.at(c.row).data.size()));
    renamed.name = before.name;
    EXPECT_EQ(renamed, before);
    EXPECT_EQ(after.at(c.row).hdr, groups.at(c.row).hdr);
    EXPECT_EQ(after.at(c.row).f2, groups.at(c.row).f2);
    after.erase(c.row);
    auto others = groups;
    others.erase(c.row);
    EXPECT_EQ(after, others);
  }
}

// Renaming a folder and editing one of its POIs at once keeps both rows.
TEST_F(PoiGroupsTest, ARenameWithAnEditKeepsBothRows) {
  const auto labels = Labels();
  const std::string err = RoundTrip([](std::string kml) {
    kml = Replaced(kml, "  <Folder>\n    <name>Restaurants</name>\n",
                   "  <Folder>\n    <name>Essen</name>\n");
    return Replaced(kml, "<name>Gundel</name>", "<name>Gundel Konditorei</name>");
  });
  EXPECT_EQ(err,
            "igoconv: igo.db: POIs: 8 kept, 4 kept hidden or deleted, 1 changed, 0 added, 0 "
            "deleted; groups: 6 kept (1 renamed), 0 added, 0 deleted\n");
  const auto after = Labels();
  ASSERT_EQ(after.size(), labels.size());
  EXPECT_EQ(Decoded(after.at(7)).name, u"Gundel Konditorei");
  EXPECT_EQ(GroupName(Groups().at(4)), u"Essen");
}

// A POI moved to another folder and edited there keeps its row.
TEST_F(PoiGroupsTest, AMovedAndEditedPoiKeepsItsRow) {
  const auto labels = Labels();
  const std::string err = RoundTrip([](std::string kml) {
    const std::string gundel = PlacemarkOf(kml, "Gundel");
    kml = Replaced(kml, gundel, "");
    return Replaced(kml, "    <name>Museen</name>\n",
                    "    <name>Museen</name>\n" +
                        Replaced(gundel, "<name>Gundel</name>", "<name>Gundel Museum</name>"));
  });
  EXPECT_EQ(err,
            "igoconv: igo.db: POIs: 8 kept, 4 kept hidden or deleted, 1 changed, 0 added, 0 "
            "deleted; groups: 6 kept, 0 added, 0 deleted\n");
  const auto after = Labels();
  ASSERT_EQ(after.size(), labels.size());
  const PoiLabel moved = Decoded(after.at(7));
  EXPECT_EQ(moved.name, u"Gundel Museum");
  EXPECT_EQ(moved.groupIndex, 2);
  EXPECT_EQ(after.at(7).f1, 2);
  EXPECT_EQ(after.at(7).hdr, labels.at(7).hdr);
  PoiLabel before = Decoded(labels.at(7));
  before.name = moved.name;
  before.groupIndex = moved.groupIndex;
  EXPECT_EQ(moved, before);
}

// With two folders of one name, each takes the group whose POIs it holds:
// deleting one deletes that one, with its hidden POI, and the other keeps
// its row and its POIs.
TEST_F(PoiGroupsTest, NamesakesGoWithWhatTheyHold) {
  const auto labels = Labels();
  {
    SCOPED_TRACE("the first deleted");
    const std::string err =
        RoundTrip([](std::string kml) { return Replaced(kml, FolderOf(kml, "Doppelt", 0), ""); });
    EXPECT_EQ(err,
              "igoconv: igo.db: 1 hidden POI went with the group \"Doppelt\", which the file no "
              "longer holds\nigoconv: igo.db: POIs: 6 kept, 3 kept hidden or deleted, 1 changed, 0 "
              "added, 3 deleted; groups: 5 kept, 0 added, 1 deleted\n");
    const auto groups = Groups();
    EXPECT_FALSE(groups.count(33));
    ASSERT_TRUE(groups.count(34));
    const auto after = Labels();
    EXPECT_FALSE(after.count(50));
    EXPECT_FALSE(after.count(51));
    EXPECT_FALSE(after.count(52));  // the hidden POI went with its group
    ASSERT_TRUE(after.count(53));
    EXPECT_EQ(Decoded(after.at(53)).groupIndex, 4);
    EXPECT_EQ(after.at(53).f1, 4);
  }
  {
    SCOPED_TRACE("the second deleted");
    std::filesystem::remove(Db());
    SetUp();
    const std::string err =
        RoundTrip([](std::string kml) { return Replaced(kml, FolderOf(kml, "Doppelt", 1), ""); });
    EXPECT_EQ(err,
              "igoconv: igo.db: POIs: 8 kept, 4 kept hidden or deleted, 0 changed, 0 added, 1 "
              "deleted; groups: 5 kept, 0 added, 1 deleted\n");
    const auto after = Labels();
    EXPECT_FALSE(after.count(53));
    for (const std::int64_t id : {50, 51, 52}) EXPECT_EQ(after.at(id), labels.at(id)) << id;
  }
}

// An empty namesake before the one with POIs: the unedited round trip
// leaves both where they are.
TEST_F(PoiGroupsTest, AnEmptyNamesakeStaysWhereItIs) {
  std::filesystem::remove(Db());
  testsupport::WriteDeviceDb(Db());
  {
    RawDb raw(Db());
    raw.Insert(kGroupTable, 33, 0, 12, std::nullopt, DeviceGroup(u"Doppelt"));
    raw.Insert(kGroupTable, 34, 0, 12, std::nullopt, DeviceGroup(u"Doppelt"));
    raw.Insert(kLabelTable, 52, 4, 77, std::nullopt,
               DeviceLabel(4, u"Verborgen", u"", 500, 600, 0x1A));
    raw.Insert(kLabelTable, 53, 5, 77, std::nullopt, DeviceLabel(5, u"Dritter", u"", 700, 800));
  }
  const auto groups = Groups();
  const auto labels = Labels();
  RoundTrip([](std::string kml) { return kml; });
  EXPECT_EQ(Groups(), groups);
  EXPECT_EQ(Labels(), labels);
}

// A new folder without placemarks is a new empty group; new rows never take
// an ID freed by the same import.
TEST_F(PoiGroupsTest, NewEmptyFoldersAndFreshIds) {
  const std::string err = RoundTrip([](std::string kml) {
    kml = Replaced(kml, PlacemarkOf(kml, "Erster"), "");
    kml = Replaced(kml, "</Folder>\n</kml>\n",
                   "  <Folder>\n    <name>Neu und leer</name>\n  </Folder>\n</Folder>\n</kml>\n");
    return Replaced(kml, PlacemarkOf(kml, "Dritter"),
                    "    <Placemark><name>Anderswo</name><Point><coordinates>1,2</coordinates>"
                    "</Point></Placemark>\n");
  });
  EXPECT_EQ(err,
            "igoconv: igo.db: POIs: 7 kept, 4 kept hidden or deleted, 0 changed, 1 added, 2 "
            "deleted; groups: 6 kept, 1 added, 0 deleted\n");
  const auto groups = Groups();
  ASSERT_TRUE(groups.count(35));
  EXPECT_EQ(GroupName(groups.at(35)), u"Neu und leer");
  const auto labels = Labels();
  EXPECT_FALSE(labels.count(50));
  EXPECT_FALSE(labels.count(53));
  ASSERT_TRUE(labels.count(54));  // after the largest ID, not a freed one
  EXPECT_EQ(Decoded(labels.at(54)).name, u"Anderswo");
}

// An unedited GPX round trip is the identity, for positions anywhere on the
// grid of the record (GPX writes 8 decimals, which give back every unit)
// and for a group without a name (written as an empty type).
TEST(PoiGpxRoundTripTest, RandomPositionsAndAnUnnamedGroupStayAsTheyWere) {
  TempDir dir;
  const std::string db = dir.File("igo.db");
  {
    RawDb raw(db);
    raw.CreateTable(kGroupTable);
    raw.CreateTable(kLabelTable);
    raw.Insert(kGroupTable, 1, 0, 12, std::nullopt, DeviceGroup(u""));
    raw.Insert(kGroupTable, 2, 0, 12, std::nullopt, DeviceGroup(u"Zufall"));
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    const auto next = [&state](std::int64_t range) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      return static_cast<std::int64_t>((state >> 33) % static_cast<std::uint64_t>(range));
    };
    for (std::int32_t i = 0; i < 1000; ++i) {
      const auto longitude =
          static_cast<std::int32_t>(next(2LL * 180 * 8388608 + 1) - 180LL * 8388608);
      const auto latitude =
          static_cast<std::int32_t>(next(2LL * 90 * 8388608 + 1) - 90LL * 8388608);
      const std::int32_t group = i % 10 == 0 ? 0 : 1;
      raw.Insert(
          kLabelTable, 10 + i, group, 77, std::nullopt,
          DeviceLabel(group, u"P" + Utf8ToUtf16(std::to_string(i)), u"", longitude, latitude));
    }
  }
  const auto groups = ReadRows(db, kGroupTable);
  const auto labels = ReadRows(db, kLabelTable);
  for (int round = 0; round < 2; ++round) {
    for (const char* mode : {"d", "e"}) {
      const RunResult result = RunIgoconv({mode, "pois.gpx"}, dir.path().string());
      ASSERT_EQ(result.exitStatus, 0) << mode << ": " << result.err;
      if (*mode == 'e') {
        EXPECT_EQ(result.err,
                  "igoconv: igo.db: POIs: 1000 kept, 0 changed, 0 added, 0 deleted; groups: 2 "
                  "kept, 0 added, 0 deleted\n");
      }
    }
    EXPECT_NE(ReadBytes(dir.File("pois.gpx")).find("<type></type>"), std::string::npos);
    EXPECT_EQ(ReadRows(db, kGroupTable), groups);
    EXPECT_EQ(ReadRows(db, kLabelTable), labels);
  }
}

}  // namespace
