// Mode e as an update of the tables, through the program: mode d, the file
// as a user or a map tool leaves it, then mode e, on an igo.db as a device
// keeps it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "codec/fixed_point.h"
#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/tables.h"
#include "pois/coordinates.h"
#include "support/device_db.h"
#include "support/test_support.h"

using testsupport::Decoded;
using testsupport::DeviceLabel;
using testsupport::PlacemarkOf;
using testsupport::RawDb;
using testsupport::ReadBytes;
using testsupport::ReadRows;
using testsupport::Replaced;
using testsupport::Row;
using testsupport::RunIgoconv;
using testsupport::TempDir;
using testsupport::WriteDeviceDb;
using testsupport::WriteFile;

namespace {

class PoiUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteDeviceDb(Db()); }

  std::string Db() const { return dir_.File("igo.db"); }
  std::string Kml() const { return dir_.File("igo.kml"); }

  void Run(const char* mode, std::string* err = nullptr) {
    const auto result = RunIgoconv({mode}, dir_.path().string());
    ASSERT_EQ(result.exitStatus, 0) << mode << ": " << result.out << result.err;
    if (err != nullptr)
      *err = result.err;
  }

  // Mode d, then `edit` on the bytes of igo.kml, then mode e.
  template <typename Edit>
  std::string RoundTrip(const Edit& edit) {
    Run("d");
    edit();
    std::string err;
    Run("e", &err);
    return err;
  }

  TempDir dir_;
};

TEST_F(PoiUpdateTest, UneditedFilesLeaveEveryRowAsItWas) {
  const auto groups = ReadRows(Db(), kGroupTable);
  const auto labels = ReadRows(Db(), kLabelTable);
  const auto shell = [&](const std::string& command) {
    const std::string line = "cd '" + dir_.path().string() + "' && " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
  };
  struct Case {
    const char* what;
    std::function<void()> edit;
  };
  const Case cases[] = {
      {"as written", [] {}},
      {"pretty-printed by xmllint",
       [&] { shell("xmllint --format igo.kml >pretty.kml && mv pretty.kml igo.kml"); }},
      {"zipped as igo.kmz", [&] { shell("zip -q igo.kmz igo.kml && rm igo.kml"); }},
      {"with CR LF line ends",
       [&] {
         std::string text = ReadBytes(Kml());
         std::string crlf;
         for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         WriteFile(Kml(), crlf);
       }},
      {"saved by Google Earth",
       [&] {
         std::string text = ReadBytes(Kml());
         text = Replaced(text, "<kml xmlns=\"http://earth.google.com/kml/2.0\">\n",
                         "<kml xmlns=\"http://www.opengis.net/kml/2.2\" "
                         "xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n<Document>\n"
                         "\t<name>igo.kml</name>\n\t<Style id=\"s\">\n\t\t<IconStyle>\n"
                         "\t\t\t<scale>1.1</scale>\n\t\t</IconStyle>\n\t</Style>\n");
         text = Replaced(text, "</Folder>\n</kml>\n", "</Folder>\n</Document>\n</kml>\n");
         WriteFile(Kml(), text);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_.File("igo.kmz"));
    const std::string err = RoundTrip(c.edit);
    EXPECT_EQ(ReadRows(Db(), kGroupTable), groups);
    EXPECT_EQ(ReadRows(Db(), kLabelTable), labels);
    EXPECT_EQ(err,
              "igoconv: igo.db: POIs: 6 kept, 3 kept hidden or deleted, 0 changed, 0 added, 0 "
              "deleted; groups: 4 kept, 0 added, 0 deleted\n");
  }
  // The texts with a line break and a CR came back as they were stored.
  EXPECT_EQ(Decoded(labels.at(23)).description, u"Zeile 1\nZeile 2");
  EXPECT_EQ(Decoded(labels.at(24)).description, u"CR\rhier");
}

TEST_F(PoiUpdateTest, EditsChangeExactlyTheRowsEdited) {
  const auto groups = ReadRows(Db(), kGroupTable);
  const auto labels = ReadRows(Db(), kLabelTable);
  const std::string err = RoundTrip([&] {
    std::string kml = ReadBytes(Kml());
    const std::string wagen = PlacemarkOf(kml, "Wagen");
    const std::string doppelt = PlacemarkOf(kml, "Doppelt");
    kml = Replaced(kml, "<name>Gundel</name>", "<name>Gundel Konditorei</name>");
    const std::string kadar = PlacemarkOf(kml, "K\u00E1d\u00E1r");
    const std::size_t from = kadar.find("<coordinates>") + 13;
    kml = Replaced(kml, kadar,
                   kadar.substr(0, from) + "-3.75,-40.5,0" + kadar.substr(kadar.find("</coord")));
    kml = Replaced(kml, "<description>Zeile 1\nZeile 2</description>",
                   "<description>Neu</description>");
    kml = Replaced(kml, wagen, "");
    kml = Replaced(kml, doppelt,
                   "    <Placemark><name>Neu hier</name><Point><coordinates>16.5,48.25"
                   "</coordinates></Point></Placemark>\n");
    kml = Replaced(kml, "    <name>Restaurants</name>\n", "    <name>Restaurants</name>\n" + wagen);
    kml = Replaced(kml, "</Folder>\n</kml>\n",
                   "  <Folder><name>Neue Gruppe</name><Placemark><name>Dort</name><Point>"
                   "<coordinates>1.5,2.5</coordinates></Point></Placemark></Folder>\n"
                   "</Folder>\n</kml>\n");
    WriteFile(Kml(), kml);
  });
  EXPECT_EQ(err,
            "igoconv: igo.db: POIs: 1 kept, 3 kept hidden or deleted, 4 changed, 2 added, 1 "
            "deleted; groups: 4 kept, 1 added, 0 deleted\n");

  auto newGroups = ReadRows(Db(), kGroupTable);
  ASSERT_EQ(newGroups.size(), 5u);
  ASSERT_TRUE(newGroups.count(31));  // after the largest kept ID
  PoiGroup added;
  added.ReadData(newGroups[31].data.data(), static_cast<std::uint32_t>(newGroups[31].data.size()));
  EXPECT_EQ(added.name, u"Neue Gruppe");
  EXPECT_EQ(added.flags, 8u);
  newGroups.erase(31);
  EXPECT_EQ(newGroups, groups);

  auto rows = ReadRows(Db(), kLabelTable);
  // Each edited row keeps its ID, F1, F2, HDR and every field of its record
  // but the edited one.
  const auto expectEdited = [&](std::int64_t id, const auto& change) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(rows.count(id));
    PoiLabel expected = Decoded(labels.at(id));
    change(expected);
    const Row& row = rows.at(id);
    EXPECT_EQ(Decoded(row), expected);
    EXPECT_EQ(row.f1, expected.groupIndex);
    EXPECT_EQ(row.f2, labels.at(id).f2);
    EXPECT_EQ(row.hdr, labels.at(id).hdr);
  };
  expectEdited(7, [](PoiLabel& label) { label.name = u"Gundel Konditorei"; });
  expectEdited(8, [](PoiLabel& label) {
    label.longitude = DegreesToFixedNearest(-3.75);
    label.latitude = DegreesToFixedNearest(-40.5);
  });
  expectEdited(23, [](PoiLabel& label) { label.description = u"Neu"; });
  expectEdited(24, [](PoiLabel& label) { label.groupIndex = 0; });
  // The moved POI's record changed in its group index only, padding
  // included.
  std::vector<std::uint8_t> moved = labels.at(24).data;
  std::fill(moved.begin() + 21, moved.begin() + 25, 0);
  EXPECT_EQ(rows.at(24).data, moved);
  for (const std::int64_t id : {15, 16, 27, 40}) EXPECT_EQ(rows.at(id), labels.at(id)) << id;
  EXPECT_FALSE(rows.count(25));  // deleted

  // New POIs after the largest kept ID, in document order, as new records.
  ASSERT_TRUE(rows.count(41) && rows.count(42));
  const PoiLabel here = Decoded(rows.at(41));
  EXPECT_EQ(here.name, u"Neu hier");
  EXPECT_EQ(rows.at(41).f1, 2);
  EXPECT_EQ(here.flags, 8u);
  EXPECT_EQ(here.headByte, 1);
  const PoiLabel there = Decoded(rows.at(42));
  EXPECT_EQ(there.name, u"Dort");
  EXPECT_EQ(rows.at(42).f1, 4);
  EXPECT_EQ(there.groupIndex, 4);
  EXPECT_EQ(rows.size(), 10u);
}

TEST_F(PoiUpdateTest, GroupsWhoseFolderIsGoneTakeTheirPoisAlong) {
  const auto labels = ReadRows(Db(), kLabelTable);
  {
    // A POI whose group index names no group: mode d cannot show it.
    RawDb raw(Db());
    raw.Insert(kLabelTable, 50, 9, 77, std::nullopt, DeviceLabel(9, u"Verloren", u"", 1, 1));
  }
  const std::string err = RoundTrip([&] {
    std::string kml = ReadBytes(Kml());
    const std::size_t start = kml.find("  <Folder>\n    <name>Restaurants</name>");
    const std::size_t end = kml.find("  </Folder>\n", start) + 12;
    WriteFile(Kml(), kml.erase(start, end - start));
  });
  EXPECT_EQ(err,
            "igoconv: igo.db: 1 hidden POI and 1 deleted POI went with the group \"Restaurants\", "
            "which the file no longer holds\nigoconv: igo.db: POIs: 0 kept, 5 changed, 0 added, 5 "
            "deleted; groups: 3 kept, 0 added, 1 deleted\n");
  EXPECT_FALSE(ReadRows(Db(), kGroupTable).count(4));
  const auto rows = ReadRows(Db(), kLabelTable);
  // The hidden and deleted POIs of the group went with it; the POIs of the
  // groups behind it follow their group's new position, in F1 and in the
  // record, nothing else changing.
  EXPECT_EQ(rows.size(), 5u);
  for (const auto& [id, position] : {std::pair{23, 1}, {24, 1}, {25, 1}, {27, 1}, {40, 2}}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(rows.count(id));
    Row expected = labels.at(id);
    expected.f1 = position;
    expected.data[21] = static_cast<std::uint8_t>(position);
    EXPECT_EQ(rows.at(id), expected);
  }
}

TEST_F(PoiUpdateTest, DocumentSharingNothingReplacesThePois) {
  WriteFile(Kml(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml><Document><name>Trip</name>\n"
            "<Folder><name>Fremd</name>"
            "<Placemark><name>A</name><Point><coordinates>1,2</coordinates></Point></Placemark>"
            "<Placemark><name>B</name><Point><coordinates>3,4</coordinates></Point></Placemark>"
            "</Folder></Document></kml>\n");
  std::string err;
  Run("e", &err);
  EXPECT_EQ(err,
            "igoconv: igo.db: 1 hidden POI and 1 deleted POI went with the group \"Restaurants\", "
            "which the file no longer holds\nigoconv: igo.db: 1 hidden POI went with the group "
            "\"Nur versteckt\", which the file no longer holds\nigoconv: igo.db: POIs: 0 kept, 0 "
            "changed, 2 added, 9 deleted; groups: 0 kept, 1 added, 4 deleted\n");
  const auto groups = ReadRows(Db(), kGroupTable);
  ASSERT_EQ(groups.size(), 1u);
  // New rows take IDs after the largest the table held, never a freed one.
  EXPECT_TRUE(groups.count(31));
  const auto rows = ReadRows(Db(), kLabelTable);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& [id, name] : {std::pair{41, u"A"}, {42, u"B"}}) {
    ASSERT_TRUE(rows.count(id));
    const PoiLabel label = Decoded(rows.at(id));
    EXPECT_EQ(label.name, name);
    EXPECT_EQ(label.flags, 8u);
    EXPECT_EQ(label.columnF2, 0u);
    EXPECT_EQ(label.attr2, 4096u);
    EXPECT_FALSE(rows.at(id).hdr);
  }
}

// Ambiguities resolve in document order: identical POIs are taken one by
// one, so two placemarks equal to two stored POIs keep both rows, and a third
// is new.
TEST_F(PoiUpdateTest, IdenticalPoisAreTakenInOrder) {
  {
    RawDb raw(Db());
    raw.Insert(kLabelTable, 26, 2, 77, std::nullopt, DeviceLabel(2, u"Doppelt", u"", 1, 2));
  }
  const auto labels = ReadRows(Db(), kLabelTable);
  const std::string err = RoundTrip([&] {
    std::string kml = ReadBytes(Kml());
    const std::string doppelt = PlacemarkOf(kml, "Doppelt");
    WriteFile(Kml(), Replaced(kml, doppelt, doppelt + doppelt));
  });
  EXPECT_EQ(err,
            "igoconv: igo.db: POIs: 7 kept, 3 kept hidden or deleted, 0 changed, 1 added, 0 "
            "deleted; groups: 4 kept, 0 added, 0 deleted\n");
  auto rows = ReadRows(Db(), kLabelTable);
  ASSERT_TRUE(rows.count(41));
  rows.erase(41);
  EXPECT_EQ(rows, labels);
}

}  // namespace

// GPX waypoints carry no empty group: the first round trip through them
// drops the groups that show no POI; from then on a round trip changes
// nothing, also for a POI on the meridian of 180 degrees, which GPX can only
// write as 180 degrees west.
TEST_F(PoiUpdateTest, RoundTripsThroughGpxWaypointsChangeNothing) {
  {
    RawDb raw(Db());
    raw.Insert(kLabelTable, 50, 0, 77, std::nullopt,
               DeviceLabel(0, u"Datumsgrenze", u"", 180 * 8388608, -41 * 8388608));
  }
  const auto gpxRoundTrip = [&] {
    for (const char* mode : {"d", "e"}) {
      const auto result = RunIgoconv({mode, "pois.gpx"}, dir_.path().string());
      ASSERT_EQ(result.exitStatus, 0) << mode << ": " << result.err;
    }
  };
  gpxRoundTrip();
  EXPECT_NE(ReadBytes(dir_.File("pois.gpx")).find("lon=\"-180.00000000\""), std::string::npos);
  const auto groups = ReadRows(Db(), kGroupTable);
  const auto labels = ReadRows(Db(), kLabelTable);
  ASSERT_EQ(labels.count(50), 1u);
  EXPECT_EQ(Decoded(labels.at(50)).longitude, 180 * 8388608);
  gpxRoundTrip();
  EXPECT_EQ(ReadRows(Db(), kGroupTable), groups);
  EXPECT_EQ(ReadRows(Db(), kLabelTable), labels);
}
