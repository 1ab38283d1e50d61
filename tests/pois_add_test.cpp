// Mode e with --add and --dry-run, typed positions, and GPX round trips,
// through the program on an igo.db as a device keeps it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "codec/fixed_point.h"
#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/tables.h"
#include "support/device_db.h"
#include "support/test_support.h"

using testsupport::Decoded;
using testsupport::ReadBytes;
using testsupport::ReadRows;
using testsupport::Row;
using testsupport::RunIgoconv;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteDeviceDb;
using testsupport::WriteFile;

namespace {

// A collection as a map app exports it: two stations in a group the device
// does not have, one in "Museen" beside the stored POIs.
constexpr const char* kStationsGpx =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"OsmAnd\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "<wpt lat=\"47.497912\" lon=\"19.040235\"><name>MOL Astoria</name><type>Tankstellen</type>"
    "</wpt>\n"
    "<wpt lat=\"47.5\" lon=\"19.05\"><name>OMV Nyugati</name><desc>24/7</desc>"
    "<type>Tankstellen</type></wpt>\n"
    "<wpt lat=\"48.2\" lon=\"16.37\"><name>Albertina</name><type>Museen</type></wpt>\n"
    "</gpx>\n";

class PoiAddTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteDeviceDb(Db()); }

  std::string Db() const { return dir_.File("igo.db"); }

  RunResult Run(std::vector<std::string> args) { return RunIgoconv(args, dir_.path().string()); }

  std::map<std::int64_t, Row> Groups() const { return ReadRows(Db(), kGroupTable); }
  std::map<std::int64_t, Row> Labels() const { return ReadRows(Db(), kLabelTable); }

  // The rows added since `before`, which must all still be there unchanged.
  static std::map<std::int64_t, Row> Added(const std::map<std::int64_t, Row>& before,
                                           std::map<std::int64_t, Row> after) {
    for (const auto& [id, row] : before) {
      EXPECT_TRUE(after.count(id)) << "row " << id << " is gone";
      if (after.count(id)) {
        EXPECT_EQ(after.at(id), row) << "row " << id << " changed";
        after.erase(id);
      }
    }
    return after;
  }

  TempDir dir_;
};

TEST_F(PoiAddTest, AddingAGpxCollectionKeepsEveryStoredRow) {
  WriteFile(dir_.File("stations.gpx"), kStationsGpx);
  const auto groups = Groups();
  const auto labels = Labels();
  const RunResult first = Run({"e", "--add", "stations.gpx"});
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  EXPECT_EQ(first.err, "igoconv: igo.db: POIs: 3 added, 0 already there; groups: 1 added\n");

  // One new group, after the stored ones; the stored groups keep their rows.
  const auto newGroups = Added(groups, Groups());
  ASSERT_EQ(newGroups.size(), 1u);
  EXPECT_EQ(newGroups.begin()->first, 31);
  PoiGroup group;
  group.ReadData(newGroups.begin()->second.data.data(),
                 static_cast<std::uint32_t>(newGroups.begin()->second.data.size()));
  EXPECT_EQ(group.name, u"Tankstellen");

  // The new POIs, after the largest ID, in their groups: the stations in
  // the new group (position 4), the museum in "Museen" (position 2).
  const auto newLabels = Added(labels, Labels());
  ASSERT_EQ(newLabels.size(), 3u);
  std::map<std::u16string, PoiLabel> byName;
  for (const auto& [id, row] : newLabels) {
    EXPECT_GT(id, 40);
    const PoiLabel label = Decoded(row);
    EXPECT_EQ(row.f1, label.groupIndex);
    byName[*label.name] = label;
  }
  EXPECT_EQ(byName.at(u"MOL Astoria").groupIndex, 4);
  EXPECT_EQ(byName.at(u"OMV Nyugati").groupIndex, 4);
  EXPECT_EQ(byName.at(u"OMV Nyugati").description, u"24/7");
  EXPECT_EQ(byName.at(u"Albertina").groupIndex, 2);
  // Typed positions are stored to the nearest unit.
  EXPECT_EQ(byName.at(u"MOL Astoria").longitude, DegreesToFixedNearest(19.040235));
  EXPECT_EQ(byName.at(u"MOL Astoria").latitude, DegreesToFixedNearest(47.497912));

  // The same collection once more adds nothing.
  const auto afterFirst = Labels();
  const auto groupsAfterFirst = Groups();
  const RunResult second = Run({"e", "stations.gpx", "--add"});
  ASSERT_EQ(second.exitStatus, 0) << second.err;
  EXPECT_EQ(second.err, "igoconv: igo.db: POIs: 0 added, 3 already there; groups: 0 added\n");
  EXPECT_EQ(Labels(), afterFirst);
  EXPECT_EQ(Groups(), groupsAfterFirst);

  // Mode d shows the stored and the added POIs.
  ASSERT_EQ(Run({"d"}).exitStatus, 0);
  const std::string kml = ReadBytes(dir_.File("igo.kml"));
  for (const char* name : {"Gundel", "Burg", "MOL Astoria", "Albertina", "<name>Tankstellen"})
    EXPECT_NE(kml.find(name), std::string::npos) << name;
}

TEST_F(PoiAddTest, AddingAKmzWithALinkedDocument) {
  // The main document links a second one in the archive; one of its
  // placemarks is a stored POI of "Restaurants", as mode d writes it.
  ASSERT_EQ(Run({"d"}).exitStatus, 0);
  const std::string kml = ReadBytes(dir_.File("igo.kml"));
  const std::string gundel = testsupport::PlacemarkOf(kml, "Gundel");
  WriteFile(dir_.File("doc.kml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>Ausflug</name>\n"
            "<Folder><name>Restaurants</name>\n" +
                gundel +
                "<Placemark><name>Neu im Wald</name><Point><coordinates>19.1,47.6"
                "</coordinates></Point></Placemark></Folder>\n"
                "<NetworkLink><Link><href>files/more.kml</href></Link></NetworkLink>\n"
                "</Document></kml>\n");
  std::filesystem::create_directory(dir_.File("files"));
  WriteFile(dir_.File("files/more.kml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>Mehr</name>\n"
            "<Folder><name>Aussicht</name><Placemark><name>Turm</name><Point>"
            "<coordinates>-0.000001,0.5</coordinates></Point></Placemark></Folder>\n"
            "</Document></kml>\n");
  const std::string zip = "cd '" + dir_.path().string() +
                          "' && zip -q ausflug.kmz doc.kml files/more.kml && rm -r doc.kml files";
  ASSERT_EQ(std::system(zip.c_str()), 0);

  const auto groups = Groups();
  const auto labels = Labels();
  const RunResult result = Run({"e", "--add", "ausflug.kmz"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "igoconv: igo.db: POIs: 2 added, 1 already there; groups: 1 added\n");
  const auto newGroups = Added(groups, Groups());
  ASSERT_EQ(newGroups.size(), 1u);
  const auto newLabels = Added(labels, Labels());
  ASSERT_EQ(newLabels.size(), 2u);
  for (const auto& [id, row] : newLabels) {
    const PoiLabel label = Decoded(row);
    if (label.name == u"Turm") {
      EXPECT_EQ(label.groupIndex, 4);
      EXPECT_EQ(label.longitude, -8);
      EXPECT_EQ(label.latitude, 8388608 / 2);
    } else {
      EXPECT_EQ(label.name, u"Neu im Wald");
      EXPECT_EQ(label.groupIndex, 0);
    }
  }
}

// The modification time of a file in nanoseconds.
std::int64_t ModifiedAt(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0);
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// A dry run says what the import that follows does, and writes nothing.
TEST_F(PoiAddTest, DryRunsForeseeTheImportAndWriteNothing) {
  ASSERT_EQ(Run({"d"}).exitStatus, 0);
  std::string kml = ReadBytes(dir_.File("igo.kml"));
  kml = testsupport::Replaced(kml, "<name>Gundel</name>", "<name>Gundel Konditorei</name>");
  kml = testsupport::Replaced(kml, testsupport::PlacemarkOf(kml, "Wagen"), "");
  WriteFile(dir_.File("edited.kml"), kml);
  WriteFile(dir_.File("stations.gpx"), kStationsGpx);
  WriteFile(dir_.File("broken.kml"), "<kml><Folder><name>A</name></kml>\n");

  struct Case {
    std::vector<std::string> args;  // after the mode, without the dry-run option
  };
  const Case cases[] = {
      {{"edited.kml"}},          {{"stations.gpx"}}, {{"--add", "stations.gpx"}},
      {{"--add", "edited.kml"}}, {{"broken.kml"}},   {{"--add", "broken.kml"}},
  };
  for (const Case& c : cases) {
    for (const char* option : {"--dry-run", "-n"}) {
      std::string what;
      for (const auto& arg : c.args) what += arg + " ";
      SCOPED_TRACE(what + option);
      WriteDeviceDb(Db() + ".new");
      std::filesystem::rename(Db() + ".new", Db());
      const std::string before = ReadBytes(Db());
      const std::int64_t modified = ModifiedAt(Db());
      const auto entries = testsupport::DirectoryEntries(dir_.path());

      std::vector<std::string> dry{"e", option};
      dry.insert(dry.end(), c.args.begin(), c.args.end());
      const RunResult preview = Run(dry);
      EXPECT_EQ(ReadBytes(Db()), before);
      EXPECT_EQ(ModifiedAt(Db()), modified);
      EXPECT_EQ(testsupport::DirectoryEntries(dir_.path()), entries);  // no journal left

      std::vector<std::string> real{"e"};
      real.insert(real.end(), c.args.begin(), c.args.end());
      const RunResult import = Run(real);
      EXPECT_EQ(preview.exitStatus, import.exitStatus);
      EXPECT_EQ(preview.out, import.out);
      if (import.exitStatus == 0) {
        const std::string prefix = "igoconv: igo.db: ";
        ASSERT_EQ(import.err.rfind(prefix, 0), 0u) << import.err;
        EXPECT_EQ(preview.err,
                  prefix + "dry run, left as it was: " + import.err.substr(prefix.size()));
        EXPECT_NE(ReadBytes(Db()), before);
      } else {
        EXPECT_EQ(preview.err, import.err);
        EXPECT_EQ(ReadBytes(Db()), before);
      }
    }
  }
}

TEST_F(PoiAddTest, TheOptionsBelongToModeE) {
  for (const char* mode : {"d", "t"})
    for (const char* option : {"--add", "--dry-run", "-n"}) {
      const RunResult result = Run({mode, option});
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.err, std::string("igoconv: ") + option + " is an option of mode e only\n");
    }
}

// A position typed into a file comes back from mode d as typed, to 6
// decimals; one with more decimals to the nearest 1/8388608 degree.
TEST_F(PoiAddTest, TypedPositionsComeBackAsTyped) {
  struct Case {
    const char* typed;
    const char* written;  // by mode d
  };
  const Case cases[] = {
      {"19.040235,47.497912", "19.040235,47.497912"},
      {"179.123457,-0.000001", "179.123457,-0.000001"},
      {"19.123456,47.25", "19.123456,47.250000"},  // single precision gave 19.123455
      {"180,90", "180.000000,90.000000"},
      {"-180,-90", "-180.000000,-90.000000"},
      {"179.999999,89.999999", "179.999999,89.999999"},  // single precision gave 180
      {"-179.999999,-89.999999", "-179.999999,-89.999999"},
      {"0.000001,-0.000001", "0.000001,-0.000001"},
      {"0.0000004,0", "0.000000,0.000000"},
      {"7,8.5", "7.000000,8.500000"},
      {"-3.1,-40.12", "-3.100000,-40.120000"},
      {"16.3725041,48.2081743", "16.372504,48.208174"},
      {"16.37250449,48.20817449", "16.372504,48.208174"},
      {"1e-6,2.5e1", "0.000001,25.000000"},
  };
  std::string placemarks;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    placemarks += "<Placemark><name>P" + std::to_string(i) + "</name><Point><coordinates>" +
                  cases[i].typed + "</coordinates></Point></Placemark>\n";
  WriteFile(dir_.File("typed.kml"), "<kml><Document><Folder><name>Getippt</name>\n" + placemarks +
                                        "</Folder></Document></kml>\n");
  ASSERT_EQ(Run({"e", "--add", "typed.kml"}).exitStatus, 0);
  ASSERT_EQ(Run({"d", "out.kml"}).exitStatus, 0);
  const std::string kml = ReadBytes(dir_.File("out.kml"));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "<name>P" + std::to_string(i) + "</name>";
    const std::size_t at = kml.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    const std::size_t from = kml.find("<coordinates>", at) + 13;
    EXPECT_EQ(kml.substr(from, kml.find(",0</coordinates>", from) - from), cases[i].written)
        << cases[i].typed;
  }
  // Edited positions go the same way: a stored POI moved to a typed place.
  std::string edited = kml;
  edited = testsupport::Replaced(edited, "<coordinates>7.000000,8.500000,0",
                                 "<coordinates>19.123456,47.497912,0");
  WriteFile(dir_.File("out.kml"), edited);
  const RunResult update = Run({"e", "out.kml"});
  ASSERT_EQ(update.exitStatus, 0) << update.err;
  EXPECT_NE(update.err.find(" 1 changed,"), std::string::npos) << update.err;
  ASSERT_EQ(Run({"d", "again.kml"}).exitStatus, 0);
  EXPECT_EQ(ReadBytes(dir_.File("again.kml")), edited);
}

// GPX cannot show a group without POIs: a round trip through it keeps the
// empty groups and the hidden and deleted POIs, so that both tables stay
// as they were, row for row.
TEST_F(PoiAddTest, GpxRoundTripsKeepEveryRow) {
  const auto groups = Groups();
  const auto labels = Labels();
  const RunResult export_ = Run({"d", "pois.gpx"});
  ASSERT_EQ(export_.exitStatus, 0);
  EXPECT_NE(export_.err.find("importing it back keeps them"), std::string::npos) << export_.err;
  const RunResult import = Run({"e", "pois.gpx"});
  ASSERT_EQ(import.exitStatus, 0) << import.err;
  EXPECT_EQ(import.err,
            "igoconv: igo.db: POIs: 6 kept, 3 kept hidden or deleted, 0 changed, 0 added, 0 "
            "deleted; groups: 4 kept, 0 added, 0 deleted\n");
  EXPECT_EQ(Groups(), groups);
  EXPECT_EQ(Labels(), labels);

  // A GPX file without the POIs of "Museen" empties the group but keeps it.
  std::string gpx = ReadBytes(dir_.File("pois.gpx"));
  for (std::size_t at; (at = gpx.find("<type>Museen</type>")) != std::string::npos;) {
    const std::size_t start = gpx.rfind("<wpt", at);
    gpx.erase(start, gpx.find("</wpt>\n", at) + 7 - start);
  }
  WriteFile(dir_.File("pois.gpx"), gpx);
  const RunResult emptied = Run({"e", "pois.gpx"});
  ASSERT_EQ(emptied.exitStatus, 0) << emptied.err;
  EXPECT_EQ(emptied.err,
            "igoconv: igo.db: POIs: 2 kept, 3 kept hidden or deleted, 0 changed, 0 added, 4 "
            "deleted; groups: 4 kept, 0 added, 0 deleted\n");
  EXPECT_EQ(Groups(), groups);
}

}  // namespace
