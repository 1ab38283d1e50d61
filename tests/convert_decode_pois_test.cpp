/*
 * Tests of mode d, which turns the group and POI records of igo.db into a KML or GPX file. A test
 * fills the database with raw rows and then runs the fixture, which opens the database anew,
 * decodes into a fresh group list and hands back the text of the file. That text, and in several
 * tests the captured stderr, is compared with what the rows should give. The rows must be written
 * first and their raw connection gone, which is why they are inserted inside a block of their own.
 * POIs name their group by its position in row ID order, so the order of the groups decides which
 * folder a POI lands in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/terminal_messages.h"
#include "codec/poi_label.h"
#include "convert/conversions.h"
#include "db/tables.h"
#include "pois/load_notes.h"
#include "support/test_support.h"

using testsupport::GroupBlob;
using testsupport::LabelBlob;
using testsupport::RawDb;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// Runs mode d in a fresh working directory, on a connection and a group
// list of its own; groups_ keeps the groups of the last run.
class KmlExportTest : public ::testing::Test {
 protected:
  std::string Decode() {
    // A new list for each run: groups left from an earlier run in the same test would shift the
    // positions that POIs refer to.
    groups_ = std::make_unique<PtrList<PoiGroup>>();
    PoiDatabase database;
    EXPECT_EQ(database.Open(u"igo.db", OpenMode::kCreate), 0);
    TerminalMessages messages;
    EXPECT_EQ(DecodeToKml(database, *groups_, messages), 1);
    return ReadFile("igo.kml");
  }
  // Mode d into `file` in `format`; the bytes written.
  std::string DecodeTo(const std::string& file, PoiFormat format) {
    groups_ = std::make_unique<PtrList<PoiGroup>>();
    PoiDatabase database;
    EXPECT_EQ(database.Open(u"igo.db", OpenMode::kCreate), 0);
    TerminalMessages messages;
    EXPECT_EQ(DecodePois(database, *groups_, {file, file}, format, messages), 1);
    return ReadFile(file);
  }

  // The tests use bare names such as igo.db and igo.kml, so they depend on this directory being
  // the working directory. Declared first, it is also destroyed after groups_.
  TempDir dir_{true};
  // Null until the first run, so a test may look into it only after Decode or DecodeTo.
  std::unique_ptr<PtrList<PoiGroup>> groups_;
};

// Groups and POIs of every kind that mode d meets.
void FillTables() {
  {
    RawDb raw("igo.db");
    raw.CreateTable(kGroupTable);
    raw.CreateTable(kLabelTable);
    // Group rows are taken in ID order, whatever order they were inserted in.
    raw.Insert(kGroupTable, 20, 0, 0, std::nullopt, GroupBlob(u"Zweite & <letzte>"));
    // Sorted by ID this row is index 0, ID 20 is index 1, 30 is index 2 and 40 is index 3. The POI
    // blobs below use these indices, not the row IDs.
    raw.Insert(kGroupTable, 10, 0, 0, std::nullopt, GroupBlob(u"Erste Caf\u00e9 \U0001F600"));
    raw.Insert(kGroupTable, 30, 0, 0, std::nullopt, GroupBlob(u"Ohne POIs"));
    raw.Insert(kGroupTable, 40, 0, 0, std::nullopt, GroupBlob(std::nullopt));
    // POIs of both groups interleaved: each group keeps the POIs' ID order.
    raw.Insert(kLabelTable, 1, 1, 0, std::nullopt,
               LabelBlob(1, u"B1", u"A&B <x>", 160419168, 396361728));
    // The latitude 65536 is 65536 / 2^23 = 0.0078125 degrees, an exact half at the six decimals of
    // KML: rounded away from zero it is 0.007813, where rounding to even gives 0.007812. The next
    // row has the same value with a minus sign.
    raw.Insert(kLabelTable, 2, 0, 0, std::nullopt,
               LabelBlob(0, u"A1 \u00e9", u"", -8388608, 65536));
    raw.Insert(kLabelTable, 3, 1, 0, std::nullopt,
               LabelBlob(1, std::nullopt, std::nullopt, 0, -65536));
    // One unit is about 0.00000012 degrees, which vanishes at six decimals but shows at the eight
    // of GPX.
    raw.Insert(kLabelTable, 4, 0, 0, std::nullopt, LabelBlob(0, u"A2 \U0001F600", u"zwei", 1, -1));
    // Left out: a group index too large, hidden, deleted, a negative index.
    raw.Insert(kLabelTable, 5, 4, 0, std::nullopt, LabelBlob(4, u"too large", u"", 0, 0));
    raw.Insert(kLabelTable, 6, 9, 0, std::nullopt, LabelBlob(9, u"far too large", u"", 0, 0));
    // The last argument holds the flags: bit 2 marks a hidden POI and bit 4 a deleted one.
    raw.Insert(kLabelTable, 7, 0, 0, std::nullopt, LabelBlob(0, u"hidden", u"", 0, 0, 8 | 2));
    raw.Insert(kLabelTable, 8, 1, 0, std::nullopt, LabelBlob(1, u"deleted", u"", 0, 0, 4));
    // The column says group 0, which exists, but the blob says -1. The POI counts as one of a
    // missing group, so the index in the blob decides.
    raw.Insert(kLabelTable, 9, 0, 0, std::nullopt, LabelBlob(-1, u"negative", u"", 0, 0));
    // Flags 1 has neither bit 2 nor bit 4, so this POI is exported, as the third of group 0 after
    // rows 2 and 4.
    raw.Insert(kLabelTable, 10, 0, 0, std::nullopt, LabelBlob(0, u"A3", u"drei", 0, 0, 1));
  }
}

// The whole text is compared, so group order, POI order, escaping, rounding and the left-out rows
// are all held at once.
TEST_F(KmlExportTest, GoldenDocument) {
  FillTables();
  const std::string kml = Decode();
  EXPECT_EQ(kml, testsupport::Golden("pois.kml", kml));
}

// The same POIs as GPX 1.1 waypoints, in the same order, with the same
// warnings naming the file; a description that is empty or absent is left
// out, an absent name or group name is an empty element.
TEST_F(KmlExportTest, GpxWaypointsGoldenDocument) {
  FillTables();
  testing::internal::CaptureStderr();
  const std::string gpx = DecodeTo("pois.gpx", PoiFormat::kGpx);
  // The counts follow from FillTables: row 7 is hidden, row 8 deleted, groups 30 and 40 have no
  // POIs, and rows 5, 6 and 9 name a group outside 0 to 3.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "igoconv: warning: 1 hidden POI and 1 deleted POI are not in pois.gpx: importing it "
            "back keeps them while the folder of their group stays; 2 empty groups are not in "
            "pois.gpx, which cannot show a group without POIs: importing it back keeps them; 3 "
            "POIs of a missing group are not in "
            "pois.gpx: importing it back deletes them\n");
  EXPECT_EQ(gpx, testsupport::Golden("pois-waypoints.gpx", gpx));
}

// GPX takes longitudes from -180 up to, not including, 180: 180 degrees east
// is written as 180 degrees west. Latitudes keep both poles.
TEST_F(KmlExportTest, GpxWaypointsAt180DegreesAndThePoles) {
  // Positions are stored in units of 2^-23 degrees. 180 * 2^23 = 1509949440 still fits in 32
  // signed bits.
  constexpr std::int32_t kDegree = 8388608;
  {
    RawDb raw("igo.db");
    raw.CreateTable(kGroupTable);
    raw.CreateTable(kLabelTable);
    raw.Insert(kGroupTable, 1, 0, 0, std::nullopt, GroupBlob(u"G"));
    raw.Insert(kLabelTable, 1, 0, 0, std::nullopt,
               LabelBlob(0, u"east", u"", 180 * kDegree, 90 * kDegree));
    raw.Insert(kLabelTable, 2, 0, 0, std::nullopt,
               LabelBlob(0, u"west", u"", -180 * kDegree, -90 * kDegree));
    // The largest longitude below 180 must not wrap. A unit is larger than the last of the eight
    // decimals, so it is still written as 179.99999988 and not rounded up to 180.
    raw.Insert(kLabelTable, 3, 0, 0, std::nullopt,
               LabelBlob(0, u"near", u"", 180 * kDegree - 1, 0));
  }
  const std::string gpx = DecodeTo("pois.gpx", PoiFormat::kGpx);
  // Each string runs on into the name, which ties the coordinates to the right POI.
  for (const char* start : {"<wpt lat=\"90.00000000\" lon=\"-180.00000000\">\n  <name>east<",
                            "<wpt lat=\"-90.00000000\" lon=\"-180.00000000\">\n  <name>west<",
                            "<wpt lat=\"0.00000000\" lon=\"179.99999988\">\n  <name>near<"})
    EXPECT_NE(gpx.find(start), std::string::npos) << start;
}

TEST_F(KmlExportTest, EmptyOrMissingTablesGiveSixLines) {
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<kml xmlns=\"http://earth.google.com/kml/2.0\">\n"
      "<Folder>\n"
      "<name>iGO POI</name>\n"
      "</Folder>\n"
      "</kml>\n";
  EXPECT_EQ(Decode(), expected);  // no tables at all
  {
    RawDb raw("igo.db");
    raw.CreateTable(kGroupTable);
    raw.CreateTable(kLabelTable);
  }
  // An exact match also shows that the second run replaced the igo.kml of the first instead of
  // adding to it.
  EXPECT_EQ(Decode(), expected);
}

// A group row that cannot be read must still take its position. If row 1 were skipped, "Second"
// would move to index 0 and the POI with index 1 would have no group.
TEST_F(KmlExportTest, RowsWithoutUsableDataStillCountAsGroups) {
  {
    RawDb raw("igo.db");
    raw.CreateTable(kGroupTable);
    raw.CreateTable(kLabelTable);
    raw.Insert(kGroupTable, 1, 0, 0, std::nullopt, std::nullopt);  // NULL DATA
    raw.Insert(kGroupTable, 2, 0, 0, std::nullopt, GroupBlob(u"Second"));
    raw.Insert(kLabelTable, 1, 1, 0, std::nullopt, LabelBlob(1, u"in second", u"", 0, 0));
    // The three bytes lie inside the four-byte length at the start of a record, so the 0xFF values
    // reach no other field.
    raw.Insert(kLabelTable, 2, 0, 0, std::nullopt, std::vector<std::uint8_t>(3, 0xFF));
  }
  // A three-byte blob reads as a POI of group 0 with every other field 0.
  const std::string kml = Decode();
  EXPECT_NE(kml.find("  <Folder>\n    <name></name>\n    <Placemark>\n      <name></name>\n"
                     "      <description></description>\n      <Point>\n"
                     "        <coordinates>0.000000,0.000000,0</coordinates>\n"),
            std::string::npos)
      << kml;
  EXPECT_NE(kml.find("    <name>Second</name>\n    <Placemark>\n      <name>in second</name>"),
            std::string::npos);
  EXPECT_EQ(groups_->Count(), 2);
  EXPECT_EQ(groups_->At(1)->rowId, 2);
}

// Every file mode d writes is well-formed: a character that XML 1.0 cannot
// carry becomes U+FFFD, with one warning per group or POI.
TEST_F(KmlExportTest, CharactersXmlCannotCarryBecomeReplacementCharacters) {
  {
    RawDb raw("igo.db");
    raw.CreateTable(kGroupTable);
    raw.CreateTable(kLabelTable);
    raw.Insert(kGroupTable, 1, 0, 0, std::nullopt, GroupBlob(u"Bell\u0007"));
    // Tab and a complete surrogate pair are valid in XML 1.0, so this name stays as it is and
    // gives no warning.
    raw.Insert(kGroupTable, 2, 0, 0, std::nullopt, GroupBlob(u"Fine\t\U0001F600"));
    raw.Insert(
        kLabelTable, 5, 0, 0, std::nullopt,
        LabelBlob(0, u"a\u0001b", std::u16string(u"lone ") + char16_t(0xD800) + u" high", 0, 0));
    // Only the description is at fault here: its two noncharacters are replaced one by one, while
    // the name's pair, tab, line feed and carriage return all survive.
    raw.Insert(kLabelTable, 6, 0, 0, std::nullopt,
               LabelBlob(0, u"pair \U0001F600 tab\t lf\n cr\r", u"\uFFFE\uFFFF", 0, 0));
    raw.Insert(kLabelTable, 7, 1, 0, std::nullopt,
               LabelBlob(1, std::u16string(u"end ") + char16_t(0xDC00), u"fine", 0, 0));
    raw.Insert(kLabelTable, 8, 1, 0, std::nullopt, LabelBlob(1, u"fine", u"", 0, 0));
  }
  testing::internal::CaptureStderr();
  const std::string kml = Decode();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_NE(kml.find("<name>Bell" + fffd + "</name>"), std::string::npos);
  EXPECT_NE(kml.find("<name>Fine\t\xF0\x9F\x98\x80</name>"), std::string::npos);
  EXPECT_NE(kml.find("<name>a" + fffd + "b</name>"), std::string::npos);
  EXPECT_NE(kml.find("<description>lone " + fffd + " high</description>"), std::string::npos);
  // The carriage return is written as a character reference because an XML parser turns a literal
  // one into a line feed.
  EXPECT_NE(kml.find("<name>pair \xF0\x9F\x98\x80 tab\t lf\n cr&#13;</name>"), std::string::npos);
  EXPECT_NE(kml.find("<description>" + fffd + fffd + "</description>"), std::string::npos);
  EXPECT_NE(kml.find("<name>end " + fffd + "</name>"), std::string::npos);
  // Comparing all of stderr also proves the absence of warnings for group 2 and POI 8, and that
  // POI 5, with two bad texts, gets a single one.
  EXPECT_EQ(err,
            "igoconv: warning: group with row ID 1: its name holds characters that XML 1.0 "
            "cannot carry, written as U+FFFD\n"
            "igoconv: warning: POI with row ID 5: its name and description hold characters that "
            "XML 1.0 cannot carry, written as U+FFFD\n"
            "igoconv: warning: POI with row ID 6: its description holds characters that XML 1.0 "
            "cannot carry, written as U+FFFD\n"
            "igoconv: warning: POI with row ID 7: its name holds characters that XML 1.0 cannot "
            "carry, written as U+FFFD\n");
  // The shell's exit status tells whether xmllint exists. The skip comes last, so the checks above
  // have run either way.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xmllint is not installed";
  EXPECT_EQ(std::system("xmllint --noout igo.kml"), 0) << kml;
}

// Damaged records are decoded all the same, and named; what an import of
// igo.kml would drop is counted.
TEST_F(KmlExportTest, DamagedRecordsAndLeftOutPoisAreReported) {
  {
    RawDb raw("igo.db");
    raw.CreateTable(kGroupTable);
    raw.CreateTable(kLabelTable);
    raw.Insert(kGroupTable, 1, 0, 0, std::nullopt, GroupBlob(u"A"));
    raw.Insert(kGroupTable, 2, 0, 0, std::nullopt, std::nullopt);  // keeps position 1
    raw.Insert(kGroupTable, 3, 0, 0, std::nullopt, GroupBlob(u"Empty"));
    std::vector<std::uint8_t> cut = GroupBlob(u"Cut short");
    // The name's count is at byte 36 and its units start at 37, so 40 bytes keep the first unit
    // and half of the second.
    cut.resize(40);  // the name's units run past the end
    raw.Insert(kGroupTable, 4, 0, 0, std::nullopt, cut);
    // A blob longer than its record is whole.
    std::vector<std::uint8_t> longer = LabelBlob(0, u"visible", u"", 0, 0);
    longer.resize(longer.size() + 8, 0);
    raw.Insert(kLabelTable, 1, 0, 0, std::nullopt, longer);
    raw.Insert(kLabelTable, 2, 0, 0, std::nullopt, LabelBlob(0, u"hidden", u"", 0, 0, 8 | 2));
    raw.Insert(kLabelTable, 3, 0, 0, std::nullopt, LabelBlob(0, u"deleted", u"", 0, 0, 4));
    // Flags 6 sets both bits. The POI is counted once, as deleted, which gives 1 hidden and 2
    // deleted in the warning.
    raw.Insert(kLabelTable, 4, 0, 0, std::nullopt, LabelBlob(0, u"both", u"", 0, 0, 6));
    raw.Insert(kLabelTable, 5, 9, 0, std::nullopt, LabelBlob(9, u"too large", u"", 0, 0));
    raw.Insert(kLabelTable, 6, 0, 0, std::nullopt, LabelBlob(-1, u"negative", u"", 0, 0));
    std::vector<std::uint8_t> noDescription = LabelBlob(0, u"no description", u"long text", 0, 0);
    // The name has 14 characters and a terminator, so its 15 units fill bytes 47 to 76 and the
    // description's count is byte 77: the blob is cut to 78 bytes.
    noDescription.resize(47 + 2 * 15 + 1);  // the description's count, none of its units
    raw.Insert(kLabelTable, 7, 0, 0, std::nullopt, noDescription);
    // With row 7 these seven make 8 damaged POIs, more than the five row IDs a warning lists,
    // hence "and 3 more". Reading as group 0 with flags 0, they are exported too.
    for (std::int64_t id = 8; id <= 14; ++id)
      raw.Insert(kLabelTable, id, 0, 0, std::nullopt, std::vector<std::uint8_t>(3, 0));
  }
  testing::internal::CaptureStderr();
  const std::string kml = Decode();
  const std::string err = testing::internal::GetCapturedStderr();
  // 6 lines of frame, 3 for each of the 4 group folders, and 7 for each of the 9 exported POIs
  // (rows 1, 7 and 8 to 14): 81 in all.
  EXPECT_EQ(std::count(kml.begin(), kml.end(), '\n'), 6 + 3 * 4 + 7 * 9);
  EXPECT_EQ(err,
            "igoconv: warning: WPOIGLOUP_V1: 2 records are cut short (row IDs 2, 4); the fields "
            "past the end read as zero, so their entries in igo.kml are not what was stored\n"
            "igoconv: warning: WPOILABEL_V1: 8 records are cut short (row IDs 7, 8, 9, 10, 11 "
            "and 3 more); the fields past the end read as zero, so their entries in igo.kml are "
            "not what was stored\n"
            "igoconv: warning: 1 hidden POI and 2 deleted POIs are not in igo.kml: importing it "
            "back keeps them while the folder of their group stays; 3 empty groups are in "
            "igo.kml as empty folders: importing it back keeps them while they stay; 2 POIs of a "
            "missing group are not in igo.kml: importing it back deletes them\n");
  // Called directly for the singular forms and for single clauses: a count of zero leaves its
  // clause out, and the last argument chooses between the wording for empty folders and the one
  // for a format that cannot show them.
  EXPECT_EQ(LeftOutMessage(0, 0, 0, 1, "igo.kml", true),
            "1 empty group is in igo.kml as an empty folder: importing it back keeps it while it "
            "stays");
  EXPECT_EQ(LeftOutMessage(0, 0, 0, 2, "pois.gpx", false),
            "2 empty groups are not in pois.gpx, which cannot show a group without POIs: importing "
            "it back keeps them");
  EXPECT_EQ(LeftOutMessage(1, 0, 1, 0, "igo.kml", true),
            "1 hidden POI is not in igo.kml: importing it back keeps it while the folder of its "
            "group stays; 1 POI of a missing group is not in igo.kml: importing it back deletes "
            "it");
}

TEST_F(KmlExportTest, TextsEndAtTheirFirstZeroUnit) {
  {
    RawDb raw("igo.db");
    raw.CreateTable(kGroupTable);
    raw.CreateTable(kLabelTable);
    raw.Insert(kGroupTable, 1, 0, 0, std::nullopt, GroupBlob(u"G"));
    // The name is stored with count 5 from byte 46; its third unit is zero.
    std::vector<std::uint8_t> blob = LabelBlob(0, u"abcd", u"after", 0, 0);
    // Stops the test if the layout differs, since the two writes below rely on these offsets.
    ASSERT_EQ(blob[46], 5);
    // Units start at byte 47, so the third, 'c', is bytes 51 and 52. The count stays 5: the reader
    // must still step over all five units to find the description, though the name ends after
    // "ab".
    blob[51] = 0;
    blob[52] = 0;
    raw.Insert(kLabelTable, 1, 0, 0, std::nullopt, blob);
  }
  const std::string kml = Decode();
  EXPECT_NE(kml.find("      <name>ab</name>\n      <description>after</description>\n"),
            std::string::npos)
      << kml;
}

}  // namespace
