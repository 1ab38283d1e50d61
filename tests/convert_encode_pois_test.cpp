/*
 * Tests the import of a KML document into the group and label tables of igo.db, and separately the
 * reading of coordinate text. Small builders assemble the KML. The fixture writes it as igo.kml,
 * opens the database, runs EncodeFromKml with both output streams captured and closes the database
 * again. The checks then read the rows through a connection of their own, so they judge what was
 * really stored. File names are relative, so the fixture's temporary directory must be the current
 * one. Imports within one test share igo.db unless the test removes it, and a later import
 * replaces the rows of an earlier one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "app/terminal_messages.h"
#include "codec/fixed_point.h"
#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "convert/conversions.h"
#include "db/poi_database.h"
#include "db/ptr_list.h"
#include "db/tables.h"
#include "pois/coordinates.h"
#include "pois/poi_store.h"
#include "support/test_support.h"

using testsupport::RawDb;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using Text = std::optional<std::u16string>;

// One stored row with its DATA decoded.
template <typename Record>
struct Stored {
  std::int64_t id = 0;
  // For a label this column repeats the groupIndex packed in DATA; for a new group it is 0.
  std::int64_t f1 = 0;
  std::int64_t f2 = 0;
  bool hdrIsNull = false;
  std::vector<std::uint8_t> data;
  Record record;
};

// Reads a whole table in ID order, so that indexes into the result match the order in which rows
// were stored. The row type must match the table, because ReadData decodes DATA without knowing
// where it came from.
template <typename Record>
std::vector<Stored<Record>> ReadTable(const char* table) {
  RawDb raw("igo.db");
  std::vector<Stored<Record>> rows;
  sqlite3_stmt* statement = nullptr;
  // A table name cannot be bound as a parameter, so it is joined into the statement; callers pass
  // the table constants.
  const std::string sql =
      std::string("select ID, F1, F2, HDR is null, DATA from ") + table + " order by ID";
  // An ASSERT cannot be used in a function that returns a value. If the prepare fails, the
  // statement stays null: the step then returns a misuse code, the loop ends at once and
  // finalizing null does nothing, so the caller gets no rows.
  EXPECT_EQ(sqlite3_prepare_v2(raw.handle(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    Stored<Record> row;
    row.id = sqlite3_column_int64(statement, 0);
    row.f1 = sqlite3_column_int64(statement, 1);
    row.f2 = sqlite3_column_int64(statement, 2);
    row.hdrIsNull = sqlite3_column_int(statement, 3) != 0;
    const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, 4));
    // The bytes are copied because SQLite's pointer is valid only until the next step or the
    // finalize. The blob is fetched before its size, the order SQLite recommends.
    row.data.assign(blob, blob + sqlite3_column_bytes(statement, 4));
    row.record.ReadData(row.data.data(), static_cast<std::uint32_t>(row.data.size()));
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  return rows;
}

// Both POI tables as text, for byte-identical comparisons.
std::vector<std::string> DumpPoiTables() {
  RawDb raw("igo.db");
  std::vector<std::string> rows = raw.Dump(kGroupTable);
  // The prefix keeps a label row from passing for a group row. The number of entries is groups
  // plus labels, so one group with three POIs gives 4.
  for (std::string& row : raw.Dump(kLabelTable)) rows.push_back("label " + row);
  return rows;
}

struct Outcome {
  // The import gives 1 for success and 0 for failure, so -1 shows that it never ran.
  int result = -1;
  std::string out;
  std::string err;      // less the closing line of an update
  std::string summary;  // that line: what the update kept, changed, added, deleted
};

// Moves the closing line of a successful update from `err` to `summary`.
void TakeSummary(Outcome& outcome) {
  // The closing line counts only at the start of a line. From "igoconv: warning: x\nigoconv:
  // igo.db: POIs: ..." the warning and its newline stay in err, and everything from the second
  // "igoconv" on moves to summary. Tests can thus compare err exactly without repeating the counts
  // of the update.
  const std::string start = "igoconv: igo.db: POIs: ";
  const std::size_t at = outcome.err.rfind(start);
  if (at == std::string::npos || (at != 0 && outcome.err[at - 1] != '\n'))
    return;
  outcome.summary = outcome.err.substr(at);
  outcome.err.erase(at);
}

// Wraps the body in a root folder named "iGO POI", which is the element the walk starts from. It
// therefore prints no "encoding" line and prefixes no group name; its name shows up only when a
// placemark lies directly in it.
std::string Doc(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<kml xmlns=\"http://earth.google.com/kml/2.0\">\n<Folder>\n<name>iGO POI</name>\n" +
         body + "</Folder>\n</kml>\n";
}

// The name goes in unescaped, so a caller that wants & or < in it has to write the entity itself.
std::string Folder(const std::string& name, const std::string& body) {
  return "<Folder><name>" + name + "</name>\n" + body + "</Folder>\n";
}

// Texts go in as given, which lets tests pass entities, CDATA or nested elements. A description of
// nullopt leaves the element out, while "" writes an empty one. Coordinates are longitude first:
// the default is longitude 1, latitude 2, altitude 0.
std::string Placemark(const std::string& name, const std::string& coordinates = "1,2,0",
                      const std::optional<std::string>& description = std::nullopt) {
  std::string text = "<Placemark><name>" + name + "</name>";
  if (description)
    text += "<description>" + *description + "</description>";
  return text + "<Point><coordinates>" + coordinates + "</coordinates></Point></Placemark>\n";
}

// Names count from zero, so Placemarks(2) holds P0 and P1, both at the default position.
std::string Placemarks(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += Placemark("P" + std::to_string(i));
  return text;
}

// Builds expected texts by their length in UTF-16 units, the measure in which the import limits
// names and descriptions.
std::u16string Units(std::size_t count, char16_t unit = u'x') {
  return std::u16string(count, unit);
}

// Mode e on a database and group list of the test's own, in a fresh working
// directory.
class KmlImportTest : public ::testing::Test {
 protected:
  // Import has normally closed the database already, and ThroughTheProgram never opens it, so
  // Close has to accept both cases.
  void TearDown() override { database_.Close(); }

  // Runs mode e on `kml` (on the igo.kml in place when none is given);
  // `opened` runs once the database is open.
  Outcome Import(
      const std::optional<std::string>& kml, const std::function<void()>& opened = [] {}) {
    if (kml)
      WriteFile("igo.kml", *kml);
    // A test may import several times with the same fixture, so the groups of the previous run
    // must go before the next one fills the list.
    groups_.Clear();
    Outcome outcome;
    EXPECT_EQ(database_.Open(u"igo.db", OpenMode::kCreate), 0);
    // Runs after the open and before the capture. A test can therefore lock or limit the database
    // so that the import meets the obstacle and the open does not, and nothing printed here gets
    // into the captured output.
    opened();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    TerminalMessages messages;
    outcome.result = EncodeFromKml(database_, groups_, messages);
    outcome.out = testing::internal::GetCapturedStdout();
    outcome.err = testing::internal::GetCapturedStderr();
    TakeSummary(outcome);
    // The closing line must be there exactly when the import succeeded: a failed run may not claim
    // an update, and a successful one may not leave the line out.
    EXPECT_EQ(outcome.summary.empty(), outcome.result != 1) << outcome.summary;
    EXPECT_EQ(database_.Close(), 0);  // no statement left behind
    return outcome;
  }

  // Imports a document that must succeed without any warning.
  Outcome ImportClean(const std::string& kml) {
    Outcome outcome = Import(kml);
    EXPECT_EQ(outcome.result, 1) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    return outcome;
  }

  // Names in ID order, which is also the order that the labels' groupIndex counts in. The
  // dereference relies on a group always having a name, if only an empty one.
  std::vector<std::u16string> GroupNames() {
    std::vector<std::u16string> names;
    for (const auto& row : ReadTable<PoiGroup>(kGroupTable)) names.push_back(*row.record.name);
    return names;
  }

  // Declared first, so it is destroyed last, after the database object whose file lies in the
  // directory.
  TempDir dir_{true};
  PoiDatabase database_;
  PtrList<PoiGroup> groups_;
};

// Checks the fixed values of a group the import has created, as opposed to one it found in the
// table. The random value is left out here because it differs from run to run; ThroughTheProgram
// checks its range.
void ExpectNewGroup(const Stored<PoiGroup>& row, const std::u16string& name) {
  EXPECT_EQ(row.f1, 0);
  EXPECT_EQ(row.f2, 0);
  EXPECT_TRUE(row.hdrIsNull);
  // Blobs are padded to a multiple of four bytes.
  EXPECT_EQ(row.data.size() % 4, 0u);
  const PoiGroup& group = row.record;
  EXPECT_EQ(group.name, name);
  EXPECT_EQ(group.headByte, 2);
  EXPECT_EQ(group.attrByte, 1);
  EXPECT_EQ(group.flags, 8u);
  EXPECT_EQ(group.attr1, 0xFFFFFFFFu);
  EXPECT_EQ(group.rowId, 0);  // packed before the insert gave it an ID
  EXPECT_EQ(group.attr2, 0u);
  EXPECT_EQ(group.columnF2, 0u);
  EXPECT_EQ(group.attr3, 4096u);
  EXPECT_EQ(group.attr4, 0);
}

// Checks the fixed values of a label the import has created. The group index is the group's
// position in the table counted from 0, not its ID: in DocumentOfModeD the first group has ID 8,
// yet its labels carry 0. A name of nullopt and an empty name are different here.
void ExpectNewLabel(const Stored<PoiLabel>& row, std::int32_t groupIndex, const Text& name,
                    const Text& description, std::int32_t longitude, std::int32_t latitude) {
  EXPECT_EQ(row.f1, groupIndex);
  EXPECT_EQ(row.f2, 0);
  EXPECT_TRUE(row.hdrIsNull);
  const PoiLabel& label = row.record;
  EXPECT_EQ(label.groupIndex, groupIndex);
  EXPECT_EQ(label.name, name);
  EXPECT_EQ(label.description, description);
  EXPECT_EQ(label.longitude, longitude);
  EXPECT_EQ(label.latitude, latitude);
  EXPECT_EQ(label.headByte, 1);
  EXPECT_EQ(label.attrByte, 1);
  EXPECT_EQ(label.columnF2, 0u);
  EXPECT_EQ(label.attr1, 0xFFFFFFFFu);
  EXPECT_EQ(label.rowId, 0);
  EXPECT_EQ(label.flags, 8u);
  EXPECT_EQ(label.attr2, 4096u);
  EXPECT_EQ(label.attr3, 0u);
}

TEST_F(KmlImportTest, DocumentOfModeD) {
  WriteFile("igo.kml", ReadFile(testsupport::DataFile("pois.kml")));
  {
    // Rows that the import replaces: nothing of them is in the document.
    RawDb raw("igo.db");
    raw.CreateTable(kGroupTable);
    raw.CreateTable(kLabelTable);
    // The IDs 7 and 9 are the largest in their tables, so new groups must start at 8 and new
    // labels at 10. The values 1 and 2 in F1 and F2 and the header differ from what the new rows
    // must hold, so anything carried over from the old rows would show.
    raw.Insert(kGroupTable, 7, 1, 2, std::vector<std::uint8_t>{1}, testsupport::GroupBlob(u"Alt"));
    raw.Insert(kLabelTable, 9, 1, 2, std::nullopt,
               testsupport::LabelBlob(0, u"Alt", u"nirgends", 5 * 8388608, 5 * 8388608));
  }
  const Outcome outcome = Import(std::nullopt);
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out,
            "encoding Erste Caf\xC3\xA9 \xF0\x9F\x98\x80...\n"
            "encoding Zweite & <letzte>...\n"
            "encoding Ohne POIs...\n"
            "encoding ...\n");

  // Folders without placemarks are empty groups, after those with POIs.
  // New rows take IDs after the largest the table held.
  const auto groups = ReadTable<PoiGroup>(kGroupTable);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].id, 8);
  ExpectNewGroup(groups[0], u"Erste Caf\u00E9 \U0001F600");
  ExpectNewGroup(groups[1], u"Zweite & <letzte>");
  ExpectNewGroup(groups[2], u"Ohne POIs");
  ExpectNewGroup(groups[3], u"");

  const auto labels = ReadTable<PoiLabel>(kLabelTable);
  ASSERT_EQ(labels.size(), 5u);
  EXPECT_EQ(labels[0].id, 10);
  // -1.000000 and 0.007813, to the nearest unit.
  ExpectNewLabel(labels[0], 0, u"A1 \u00E9", u"", -8388608, 65540);
  ExpectNewLabel(labels[1], 0, u"A2 \U0001F600", u"zwei", 0, 0);
  ExpectNewLabel(labels[2], 0, u"A3", u"drei", 0, 0);
  ExpectNewLabel(labels[3], 1, u"B1", u"A&B <x>", 160419168, 396361728);
  // A label without a name stores no name at all, whereas the nameless group above stores an empty
  // one. The negative latitude mirrors the 65540 of the first label, so rounding goes to the
  // nearest unit on both sides of zero.
  ExpectNewLabel(labels[4], 1, std::nullopt, u"", 0, -65540);
}

// Two orders are at work. The "encoding" lines follow the order in which folders open and show a
// folder's own name; the groups follow the first placemark and carry the full name. B lies in A
// but its placemark comes first, so A_B becomes group 0 and A group 1.
TEST_F(KmlImportTest, NestedFoldersArePrefixedAndPlacedByFirstPlacemark) {
  Outcome outcome =
      ImportClean(Doc(Folder("A", Folder("B", Placemark("in B")) + Placemark("in A"))));
  EXPECT_EQ(outcome.out, "encoding A...\nencoding B...\n");
  EXPECT_EQ(GroupNames(), (std::vector<std::u16string>{u"A_B", u"A"}));
  auto labels = ReadTable<PoiLabel>(kLabelTable);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].record.name, u"in B");
  EXPECT_EQ(labels[0].record.groupIndex, 0);
  EXPECT_EQ(labels[1].record.name, u"in A");
  EXPECT_EQ(labels[1].record.groupIndex, 1);

  // X and Y hold nothing but folders, so they print their lines and lend their names to X_Y_Z but
  // get no group. An entirely empty folder does get one.
  outcome = ImportClean(Doc(Folder("X", Folder("Y", Folder("Z", Placemarks(2))))));
  EXPECT_EQ(outcome.out, "encoding X...\nencoding Y...\nencoding Z...\n");
  EXPECT_EQ(GroupNames(), (std::vector<std::u16string>{u"X_Y_Z"}));
  EXPECT_EQ(ReadTable<PoiLabel>(kLabelTable).size(), 2u);

  // Two folders of one name stay two groups; a folder without a name has an
  // empty own name.
  outcome = ImportClean(Doc(Folder("S", Placemarks(1)) + Folder("S", Placemarks(1)) + "<Folder>" +
                            Folder("T", Placemarks(1)) + Placemarks(1) + "</Folder>"));
  // The nameless folder adds an empty part to the full name, which gives "_T". Its own group comes
  // last because T's placemark precedes its own.
  EXPECT_EQ(outcome.out, "encoding S...\nencoding S...\nencoding ...\nencoding T...\n");
  EXPECT_EQ(GroupNames(), (std::vector<std::u16string>{u"S", u"S", u"_T", u""}));
}

TEST_F(KmlImportTest, PlacemarksDirectlyInTheWalkedElement) {
  // kml > Document > Placemark, the shape most map tools write: one group
  // named after the Document, placed by its first placemark; the Document's
  // folders get no prefix.
  const std::string kml = "<kml><Document><name>My Places</name>" + Folder("F", Placemarks(1)) +
                          Placemark("direct 1") + Folder("G", Folder("H", Placemarks(1))) +
                          Placemark("direct 2") + "</Document></kml>";
  const Outcome outcome = ImportClean(kml);
  EXPECT_EQ(outcome.out, "encoding F...\nencoding G...\nencoding H...\n");
  EXPECT_EQ(GroupNames(), (std::vector<std::u16string>{u"F", u"My Places", u"G_H"}));
  // Labels keep document order even when a group's placemarks are apart: F's POI is followed by
  // "direct 1", H's POI and "direct 2", so group 1 owns labels 1 and 3.
  const auto labels = ReadTable<PoiLabel>(kLabelTable);
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[1].record.name, u"direct 1");
  EXPECT_EQ(labels[1].record.groupIndex, 1);
  EXPECT_EQ(labels[3].record.name, u"direct 2");
  EXPECT_EQ(labels[3].record.groupIndex, 1);

  // Without a name the group's name is empty.
  ImportClean("<kml><Document>" + Placemarks(1) + "</Document></kml>");
  EXPECT_EQ(GroupNames(), (std::vector<std::u16string>{u""}));
}

// Google Earth saves a folder inside a Document named after the file, with
// its styles: the walk starts at the saved folder, so that its folders give
// the groups (and the "encoding" lines) of the file mode d wrote. Every
// other shape is walked as it stands.
TEST_F(KmlImportTest, FolderSavedByGoogleEarthIsWalkedFromTheSavedFolder) {
  const std::string style =
      "<Style id=\"s\"><IconStyle><scale>1.1</scale></IconStyle></Style>"
      "<StyleMap id=\"m\"><Pair><key>normal</key><styleUrl>#s</styleUrl></Pair></StyleMap>";
  const std::string saved = Folder("iGO POI", Folder("A", Placemarks(1)) + Folder("B", ""));
  struct Case {
    const char* what;
    std::string body;  // inside <kml>
    std::string out;
    std::vector<std::u16string> groups;
  };
  // The first two cases step down through one or two Documents to a lone folder that itself holds
  // folders. In "folder of placemarks" the walk stays at the Document: had it started at A, there
  // would be no "encoding A..." line. In the others a placemark, a network link or a second folder
  // beside it, or a Folder in place of the Document, keeps the walk at the top, and "iGO POI" then
  // becomes a prefix.
  const Case cases[] = {
      {"saved folder",
       "<Document><name>igo.kml</name>" + style + saved + "</Document>",
       "encoding A...\nencoding B...\n",
       {u"A", u"B"}},
      {"saved twice",
       "<Document><name>x</name><Document><name>y</name>" + saved + "</Document></Document>",
       "encoding A...\nencoding B...\n",
       {u"A", u"B"}},
      {"folder of placemarks",
       "<Document><name>D</name>" + style + Folder("A", Placemarks(1)) + "</Document>",
       "encoding A...\n",
       {u"A"}},
      {"placemark beside the folder",
       "<Document><name>D</name>" + Placemark("p") + saved + "</Document>",
       "encoding iGO POI...\nencoding A...\nencoding B...\n",
       {u"D", u"iGO POI_A", u"iGO POI_B"}},
      {"network link beside the folder",
       "<Document><name>D</name><NetworkLink><name>n</name></NetworkLink>" + saved + "</Document>",
       "encoding iGO POI...\nencoding A...\nencoding B...\n",
       {u"iGO POI_A", u"iGO POI_B"}},
      {"two folders",
       "<Document><name>D</name>" + saved + Folder("C", "") + "</Document>",
       "encoding iGO POI...\nencoding A...\nencoding B...\nencoding C...\n",
       {u"iGO POI_A", u"iGO POI_B", u"C"}},
      {"folder in a folder",
       "<Folder><name>F</name>" + saved + "</Folder>",
       "encoding iGO POI...\nencoding A...\nencoding B...\n",
       {u"iGO POI_A", u"iGO POI_B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case without rows from the one before. The result is ignored because the file
    // need not exist yet.
    std::remove("igo.db");
    const Outcome outcome =
        ImportClean("<kml xmlns=\"http://www.opengis.net/kml/2.2\">" + c.body + "</kml>");
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(GroupNames(), c.groups);
  }
}

TEST_F(KmlImportTest, PlacemarksOutsideTheWalkAreLeftOutWithAWarning) {
  // Only the first element below the root and its folders and documents are
  // walked.
  const std::string kml = "<kml><Document>" + Folder("F", Placemarks(1)) + "<Document>" +
                          Placemarks(2) + "</Document></Document>" + "<Folder>" + Placemarks(1) +
                          "</Folder></kml>";
  // Import rather than ImportClean, since the warning is expected. The Document inside the walked
  // one counts as a folder without a name, hence the line "encoding ..." and the 1 + 2 labels; the
  // folder beside the walked Document is the part left out.
  const Outcome outcome = Import(kml);
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.out, "encoding F...\nencoding ...\n");
  EXPECT_EQ(outcome.err,
            "igoconv: warning: 1 placemarks of igo.kml lie outside <Document> and its folders, "
            "the part that is imported; left out\n");
  EXPECT_EQ(ReadTable<PoiLabel>(kLabelTable).size(), 3u);
}

// Leading blanks of a text are dropped and trailing ones kept. Entities and numeric references are
// decoded, but inside CDATA "&amp;" stays as it is. An empty name and a missing one both give
// nullopt, while a missing description gives an empty text.
TEST_F(KmlImportTest, NamesAndDescriptions) {
  ImportClean(Doc(Folder(
      "G",
      // An empty name element, and none at all, give no name; a missing or
      // empty description an empty one.
      "<Placemark><name></name><description></description>"
      "<Point><coordinates>1,2</coordinates></Point></Placemark>\n"
      "<Placemark><Point><coordinates>1,2</coordinates></Point></Placemark>\n" +
          Placemark("  lead and trail  ", "1,2", "  d  ") +
          Placemark("A &amp; B &lt;x&gt; &#233;&#x1F600;", "1,2", "<![CDATA[a &amp; <b>]]>") +
          Placemark("", "1,2", ""))));
  const auto labels = ReadTable<PoiLabel>(kLabelTable);
  ASSERT_EQ(labels.size(), 5u);
  EXPECT_EQ(labels[0].record.name, std::nullopt);
  EXPECT_EQ(labels[0].record.description, u"");
  EXPECT_EQ(labels[1].record.name, std::nullopt);
  EXPECT_EQ(labels[1].record.description, u"");
  EXPECT_EQ(labels[2].record.name, u"lead and trail  ");
  EXPECT_EQ(labels[2].record.description, u"d  ");
  EXPECT_EQ(labels[3].record.name, u"A & B <x> \u00E9\U0001F600");
  EXPECT_EQ(labels[3].record.description, u"a &amp; <b>");
  EXPECT_EQ(labels[4].record.name, std::nullopt);
  EXPECT_EQ(labels[4].record.description, u"");

  // Count 0 for no name, count 1 and a zero unit for an empty description.
  const std::vector<std::uint8_t>& blob = labels[0].data;
  // The two counts and the zero unit end at byte 50, and padding to a multiple of four makes it
  // 52. A count includes the closing zero unit, which is why the longest text is 254 units: with
  // the zero it gives 255, the most that one byte holds.
  ASSERT_EQ(blob.size(), 52u);
  EXPECT_EQ(blob[46], 0);
  EXPECT_EQ(blob[47], 1);
  EXPECT_EQ(blob[48], 0);
  EXPECT_EQ(blob[49], 0);
}

TEST_F(KmlImportTest, LongTextsAreCutWithAWarning) {
  // Both texts of the first placemark are over the limit, the description by a single unit, so it
  // must give two separate warnings.
  const std::string name300(300, 'n');
  const std::string description255(255, 'd');
  // 253 units and an emoji: the cut would split its surrogate pair.
  const std::string pairAtCut = std::string(253, 'p') + "\xF0\x9F\x98\x80";
  // At 200 units this name fits by itself and is not warned about; only the nested folder's full
  // name is too long.
  const std::string folder200(200, 'f');
  const Outcome outcome = Import(
      Doc(Folder(folder200, Folder(std::string(60, 'g'), Placemark(name300, "1,2", description255) +
                                                             Placemark(pairAtCut)) +
                                Placemark(std::string(254, 'k'), "1,2", std::string(254, 'e')))));
  EXPECT_EQ(outcome.result, 1);
  // Warnings quote at most 60 characters. The folder they quote is the full name, so the nested
  // folder appears with its parent's f's and none of its own g's.
  EXPECT_EQ(outcome.err, "igoconv: warning: the full name of folder \"" + std::string(60, 'f') +
                             "...\" is longer than 254 UTF-16 units, cut\n"
                             "igoconv: warning: the name of placemark 1 \"" +
                             std::string(60, 'n') + "...\" in folder \"" + std::string(60, 'f') +
                             "...\" is longer than 254 UTF-16 units, cut\n"
                             "igoconv: warning: the description of placemark 1 \"" +
                             std::string(60, 'n') + "...\" in folder \"" + std::string(60, 'f') +
                             "...\" is longer than 254 UTF-16 units, cut\n"
                             "igoconv: warning: the name of placemark 2 \"" +
                             std::string(60, 'p') + "...\" in folder \"" + std::string(60, 'f') +
                             "...\" is longer than 254 UTF-16 units, cut\n");

  // 200 + 1 + 60 units of the nested folder's full name, cut to 254.
  EXPECT_EQ(GroupNames(), (std::vector<std::u16string>{Units(200, u'f') + u"_" + Units(53, u'g'),
                                                       Units(200, u'f')}));
  const auto labels = ReadTable<PoiLabel>(kLabelTable);
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0].record.name, Units(254, u'n'));
  EXPECT_EQ(labels[0].record.description, Units(254, u'd'));
  // The name has 253 + 2 = 255 units. A cut at 254 would keep half of the emoji, so the whole pair
  // goes and 253 units remain.
  EXPECT_EQ(labels[1].record.name, Units(253, u'p'));
  EXPECT_EQ(labels[2].record.name, Units(254, u'k'));  // 254 units fit: no warning
  EXPECT_EQ(labels[2].record.description, Units(254, u'e'));
}

// The POIs keep their texts as views into the decoded document until they are
// stored: each view must end where its text ends, and a cut text must stay
// with every POI of its placemark.
TEST_F(KmlImportTest, TextsKeptUntilStoredAreTheDecodedOnes) {
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "&#233;";  // 400 bytes, 200 units
  // The first name checks that the limit counts units and not bytes: its 400 bytes are only 200
  // units, so no warning names placemark 1. References in the coordinates are decoded before the
  // numbers are read, and "1,&#50;&#51;" means latitude 23.
  const Outcome outcome = Import(Doc(Folder(
      "G", Placemark(accents, "1,&#50;&#51;", "x &lt;<!-- c -->y") + "<Placemark><name>" +
               std::string(300, 'm') +
               "</name><MultiGeometry><Point><coordinates>1,2</coordinates></Point>"
               "<Point><coordinates>3,4</coordinates></Point></MultiGeometry></Placemark>\n" +
               Placemark("&amp;", "5,6", "<b>&amp;</b>&lt;"))));
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.err, "igoconv: warning: the name of placemark 2 \"" + std::string(60, 'm') +
                             "...\" in folder \"G\" is longer than 254 UTF-16 units, cut\n");
  const auto labels = ReadTable<PoiLabel>(kLabelTable);
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[0].record.name, Units(200, u'\u00E9'));
  EXPECT_EQ(labels[0].record.description, u"x <y");
  EXPECT_EQ(labels[0].record.latitude, DegreesToFixedNearest(23.0));
  // A placemark with two Points gives two POIs of the same name. The text is cut once for both,
  // hence one warning but two shortened labels.
  for (const std::size_t i : {1u, 2u}) EXPECT_EQ(labels[i].record.name, Units(254, u'm'));
  EXPECT_EQ(labels[2].record.longitude, DegreesToFixedNearest(3.0));
  EXPECT_EQ(labels[3].record.name, u"&");
  EXPECT_EQ(labels[3].record.description, u"<b>&amp;</b>&lt;");  // mixed content as written
}

// Texts with references inside mixed content (here a placemark with stray
// text of its own) cannot be decoded over the document, which keeps them as
// written; they must still be there when the POIs are stored after the tree
// is gone.
TEST_F(KmlImportTest, TextsDecodedInsideMixedContentOutliveTheTree) {
  const Outcome outcome = Import(
      Doc(Folder("G",
                 "<Placemark> stray text\n<name>Fish &amp; Chips at the harbour, a long name</name>"
                 "<description>a &lt; b</description><Point><coordinates>1,2</coordinates></Point>"
                 "</Placemark>\n")));
  EXPECT_EQ(outcome.result, 1) << outcome.err;
  const auto labels = ReadTable<PoiLabel>(kLabelTable);
  ASSERT_EQ(labels.size(), 1u);
  // The stray text makes the placemark mixed content, but its child elements still yield decoded
  // texts.
  EXPECT_EQ(labels[0].record.name, u"Fish & Chips at the harbour, a long name");
  EXPECT_EQ(labels[0].record.description, u"a < b");
}

// One level of recursion per folder could exhaust the stack at this depth. The full name would run
// to 299999 units (100000 names and 99999 separators) and is cut like any other, so the test does
// not use ImportClean.
TEST_F(KmlImportTest, DeepNestingIsWalkedWithoutRecursion) {
  constexpr int kDepth = 100000;
  std::string kml = "<kml><Document>";
  for (int i = 0; i < kDepth; ++i) kml += "<Folder><name>ab</name>";
  kml += Placemarks(1);
  for (int i = 0; i < kDepth; ++i) kml += "</Folder>";
  kml += "</Document></kml>";
  const Outcome outcome = Import(kml);
  EXPECT_EQ(outcome.result, 1);
  std::u16string expected;
  while (expected.size() < 254) expected += u"ab_";
  // The loop stops at 85 * 3 = 255 units, so one is taken off, and the expected name ends in "ab"
  // without a separator.
  expected.resize(254);
  EXPECT_EQ(GroupNames(), (std::vector<std::u16string>{expected}));
}

TEST_F(KmlImportTest, PlacemarksWithoutPositionAreSkipped) {
  // The coordinates of a LineString are no position, and an empty coordinates element counts the
  // same as a missing one. Placemark numbers restart in each folder, and a placemark without a
  // name is reported by its number alone.
  const Outcome outcome =
      Import(Doc(Folder("Lines",
                        "<Placemark><name>road</name><LineString><coordinates>1,2 3,4"
                        "</coordinates></LineString></Placemark>\n") +
                 Folder("G",
                        "<Placemark><name>no coordinates</name><Point></Point></Placemark>\n"
                        "<Placemark><Point><coordinates></coordinates></Point></Placemark>\n" +
                            Placemark("kept"))));
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.err,
            "igoconv: warning: placemark 1 \"road\" in folder \"Lines\" has no Point coordinates, "
            "skipped\n"
            "igoconv: warning: placemark 1 \"no coordinates\" in folder \"G\" has no Point "
            "coordinates, skipped\n"
            "igoconv: warning: placemark 2 in folder \"G\" has no Point coordinates, skipped\n");
  // A folder without a placemark that has a position gets no group.
  EXPECT_EQ(GroupNames(), (std::vector<std::u16string>{u"G"}));
  const auto labels = ReadTable<PoiLabel>(kLabelTable);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].record.name, u"kept");
}

// A plain TEST, since reading coordinates needs neither a file nor a database.
TEST(KmlCoordinatesTest, ReadsTwoNumbersIntoTheNearestFixedPoint) {
  struct Case {
    const char* text;
    std::int32_t longitude;
    std::int32_t latitude;
  };
  // One degree is 8388608 units, so 47.25 gives 396361728 exactly. The values are rounded from the
  // decimal text at full precision; going through a float would already move 19.123456 by 8 units.
  // Blanks may come before either number, and anything after the second is ignored.
  const Case cases[] = {
      {"19.123456,47.25,0", 160419176, 396361728},  // not 160419168 through a float
      {"179.999999,0", 1509949432, 0},              // not 180, the nearest float
      {"-0.000001,0", -8, 0},                       // -8.39 rounded
      {"19.5, 47.5", 163577856, 398458880},
      {"\n  19.5,\t47.5 trailing", 163577856, 398458880},
      {"1e-10,-1e-10", 0, 0},
  };
  for (const Case& c : cases) {
    const KmlCoordinates read = ReadKmlCoordinates(c.text);
    EXPECT_EQ(read.status, KmlCoordinates::Status::kOk) << c.text;
    EXPECT_EQ(read.fixedLongitude, c.longitude) << c.text;
    EXPECT_EQ(read.fixedLatitude, c.latitude) << c.text;
  }

  // The extremes of the fixed-point form; such positions are off the Earth
  // and refused by the reader.
  EXPECT_EQ(DegreesToFixedNearest(-255.99998), -2147483480);
  // 256 degrees would be 2147483648 units, one more than a signed 32-bit integer can hold.
  EXPECT_EQ(DegreesToFixedNearest(255.99998), 2147483480);

  // The comma has to follow the first number directly: "19.5, 47.5" above is accepted, "19.5
  // ,47.5" is not.
  const char* notTwoNumbers[] = {"", "abc", "19.5", "19.5 47.5", "19.5 ,47.5", "19.5;47.5", ",1"};
  for (const char* text : notTwoNumbers)
    EXPECT_EQ(ReadKmlCoordinates(text).status, KmlCoordinates::Status::kNotTwoNumbers) << text;
  // These do parse as two numbers, so they get a status of their own, nan and inf included.
  // 255.999999 is refused as well, although its 2147483640 units would still fit into 32 bits.
  const char* outOfRange[] = {"256,0", "0,-256", "255.999999,0", "nan,0", "0,inf", "1e39,0"};
  for (const char* text : outOfRange)
    EXPECT_EQ(ReadKmlCoordinates(text).status, KmlCoordinates::Status::kOutOfRange) << text;
}

TEST_F(KmlImportTest, ProgressLines) {
  struct Case {
    int pois;
    std::string expected;
  };
  // A progress line follows each full thousand as long as more POIs remain. That is why 1000 POIs
  // print none, and 1001 print one.
  const Case cases[] = {
      {1000, "encoding G...\n"},
      {1001, "encoding G...\nSerializePoi(1000/1001)\n"},
      {2500, "encoding G...\nSerializePoi(1000/2500)\nSerializePoi(2000/2500)\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImportClean(Doc(Folder("G", Placemarks(c.pois)))).out, c.expected);
    // The cases run on one database, so an exact count also shows that the previous import's POIs
    // were replaced and not added to.
    EXPECT_EQ(ReadTable<PoiLabel>(kLabelTable).size(), static_cast<std::size_t>(c.pois));
  }
}

TEST_F(KmlImportTest, LabelBufferIsNotClearedBetweenPois) {
  // The second POI's blob is padded with what the longer first one left in
  // the buffer.
  ImportClean(Doc(
      Folder("G", Placemark("long name", "1,2", "long description") + Placemark("s", "1,2", "d"))));
  const auto labels = ReadTable<PoiLabel>(kLabelTable);
  ASSERT_EQ(labels.size(), 2u);
  const std::vector<std::uint8_t>& first = labels[0].data;
  const std::vector<std::uint8_t>& second = labels[1].data;
  const std::size_t packed = 48 + 2 * (2 + 2);  // two counts, two one-unit texts
  ASSERT_EQ(second.size(), 56u);
  ASSERT_GT(first.size(), second.size());
  for (std::size_t i = packed; i < second.size(); ++i) EXPECT_EQ(second[i], first[i]) << i;
  // The global buffer still starts with the last record packed, which is the second POI's blob.
  EXPECT_EQ(std::vector<std::uint8_t>(gLabelBuffer.begin(), gLabelBuffer.begin() + 56), second);
}

TEST_F(KmlImportTest, DocumentWithoutPoisEmptiesBothTables) {
  ImportClean(Doc(Folder("G", Placemarks(2))));
  ASSERT_EQ(ReadTable<PoiLabel>(kLabelTable).size(), 2u);
  // The root folder is there but empty. A document with no placemark at all counts as a successful
  // import that clears the tables; compare the refusal in UnreadableDocumentsLeaveTheDatabaseAlone
  // when placemarks exist but lie outside the walked part.
  const Outcome outcome = Import(Doc(""));
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "igoconv: warning: igo.kml holds no placemark; every POI it could show is deleted\n");
  EXPECT_EQ(DumpPoiTables(), (std::vector<std::string>{}));
  RawDb raw("igo.db");
  EXPECT_EQ(raw.Dump(kGroupTable).size(), 0u);  // the tables exist, empty
}

TEST_F(KmlImportTest, UnreadableDocumentsLeaveTheDatabaseAlone) {
  ImportClean(Doc(Folder("Kept", Placemarks(3))));
  const std::vector<std::string> before = DumpPoiTables();
  // One group and three labels. Without this check, empty dumps before and after would let the
  // comparisons below pass.
  ASSERT_EQ(before.size(), 4u);

  struct Case {
    std::string kml;
    std::string out;
    std::string err;
  };
  // Parser errors appear on both streams, with line and column only on stderr. Columns count
  // characters, not bytes: after the two-byte é the mismatched tag stands at column 14. Errors
  // found later appear on stderr alone, and folders already entered have printed their "encoding"
  // lines by then. One bad position refuses the whole document, even though p1 before it is good.
  const Case cases[] = {
      {"", "Parser error: < missing\n", "igoconv: igo.kml:1:1: < missing\n"},
      {"\n  \n", "Parser error: < missing\n", "igoconv: igo.kml:3:1: < missing\n"},
      {"<kml><Folder>", "Parser error: unexpected end of the document\n",
       "igoconv: igo.kml:1:14: unexpected end of the document\n"},
      {"<kml", "Parser error: unexpected end of the document\n",
       "igoconv: igo.kml:1:5: unexpected end of the document\n"},
      {"<kml>\n<Folder><name>F</name>\n<Placemark><name>P",
       "Parser error: unexpected end of the document\n",
       "igoconv: igo.kml:3:19: unexpected end of the document\n"},
      {"<kml><Folder><name>F</name><Placemark id=1></Placemark></Folder></kml>",
       "Parser error: attribute value not in quotes\n",
       "igoconv: igo.kml:1:39: attribute value not in quotes\n"},
      {"</kml>", "Parser error: </ unexpected\n", "igoconv: igo.kml:1:1: </ unexpected\n"},
      {"<kml>\n  <Document>\xC3\xA9</Folder>", "Parser error: Node close tag mismatch\n",
       "igoconv: igo.kml:2:14: Node close tag mismatch\n"},
      {"<kml>a<![CDATA[b]]></kml>", "Parser error: Node has duplicated (CDATA) value\n",
       "igoconv: igo.kml:1:16: Node has duplicated (CDATA) value\n"},
      {"<kml>text only</kml>", "",
       "igoconv: igo.kml: the root element <kml> holds no element; the database is left as it "
       "was\n"},
      {"<kml>a<b></b>c</kml>", "",
       "igoconv: igo.kml: the root element <kml> holds no Document, Folder or Placemark, only "
       "<b>; the database is left as it was\n"},
      {Doc(Folder("A", Folder("B", Placemark("p1") + Placemark("bad", "19.5 47.5")))),
       "encoding A...\nencoding B...\n",
       "igoconv: placemark 2 \"bad\" in folder \"A_B\": coordinates \"19.5 47.5\" do not start "
       "with longitude,latitude\n"},
      {"<kml><Style/><Document></Document><Folder>" + Placemark("p1") + "</Folder></kml>", "",
       "igoconv: igo.kml: none of its 1 placemarks lies in <Document> and its folders, the part "
       "that is imported; the database is left as it was\n"},
      {Doc(Placemark("far", "300,0")), "",
       "igoconv: placemark 1 \"far\" in folder \"iGO POI\": coordinates \"300,0\" hold a value "
       "that is not finite or not below 256 degrees\n"},
  };
  // All cases run against the same stored rows, which are never restored in between, so damage
  // done by one case would show at once.
  for (const Case& c : cases) {
    const Outcome outcome = Import(c.kml);
    EXPECT_EQ(outcome.result, 0) << c.kml;
    EXPECT_EQ(outcome.out, c.out) << c.kml;
    EXPECT_EQ(outcome.err, c.err) << c.kml;
    EXPECT_EQ(DumpPoiTables(), before) << c.kml;
  }

  std::remove("igo.kml");
  // With no text given, Import writes no igo.kml, so the file just removed stays missing.
  const Outcome missing = Import(std::nullopt);
  EXPECT_EQ(missing.result, 0);
  EXPECT_EQ(missing.out, "Unable to open igo.kml");
  EXPECT_EQ(DumpPoiTables(), before);
}

TEST_F(KmlImportTest, FailedStatementsRollEverythingBack) {
  ImportClean(Doc(Folder("Kept", Placemarks(3))));
  const std::vector<std::string> before = DumpPoiTables();
  const std::string kml = Doc(Folder("New", Placemarks(3000)));

  {
    // Another connection holds the database.
    RawDb other("igo.db");
    // The lock is taken once the import's connection is open, so it is the first write that fails.
    const Outcome outcome = Import(kml, [&other] { other.Exec("begin exclusive"); });
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.err,
              "igoconv: cannot write WPOIGLOUP_V1: database is locked: another program holds "
              "igo.db\n");
    // The lock must be released before DumpPoiTables can read through its own connection.
    other.Exec("rollback");
  }
  EXPECT_EQ(DumpPoiTables(), before);

  // The database fills up while the POIs are inserted, long after the tables
  // were dropped and created anew.
  const Outcome outcome =
      Import(kml, [this] { ASSERT_EQ(database_.Execute("PRAGMA max_page_count = 40"), 0); });
  EXPECT_EQ(outcome.result, 0);
  // Proves that the failure came after at least 1000 POIs had been handled, so the comparison
  // below really tests the rollback of dropped tables and inserted rows.
  EXPECT_NE(outcome.out.find("SerializePoi(1000/3000)"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.err, "igoconv: cannot write WPOILABEL_V1: database or disk is full\n");
  EXPECT_EQ(DumpPoiTables(), before);
}

TEST_F(KmlImportTest, ThroughTheProgram) {
  // The unnamed RawDb is destroyed at the end of this statement, before the program opens the
  // file. Only the label table exists beforehand, so the import also has to cope with a missing
  // group table.
  testsupport::RawDb("igo.db").CreateTable(kLabelTable);
  WriteFile("igo.kml", Doc(Folder("G", Placemarks(1001))));
  testsupport::RunResult run = testsupport::RunIgoconv({"e"}, dir_.path().string());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "encoding G...\nSerializePoi(1000/1001)\n");
  const auto labels = ReadTable<PoiLabel>(kLabelTable);
  EXPECT_EQ(labels.size(), 1001u);
  // New records hold random values from 0 to 32767, as the device's do.
  std::set<std::uint32_t> values;
  for (const auto& row : labels) {
    EXPECT_LE(row.record.randomValue, 32767u);
    values.insert(row.record.randomValue);
  }
  // 1001 draws from 32768 values should give about 986 different ones, as some 15 repeats are
  // likely. The limit of 900 leaves room for chance yet fails for a constant or a short cycle.
  EXPECT_GT(values.size(), 900u);
  EXPECT_LE(ReadTable<PoiGroup>(kGroupTable).at(0).record.randomValue, 32767u);

  WriteFile("igo.kml", "");
  run = testsupport::RunIgoconv({"e"}, dir_.path().string());
  // The exit status runs opposite to the result of EncodeFromKml: success is 1 there and 0 here,
  // failure 0 there and 1 here.
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "Parser error: < missing\n");
  EXPECT_EQ(ReadTable<PoiLabel>(kLabelTable).size(), 1001u);
}

// KML written by map tools from tests/data/waypoints.gpx:
//   gpsbabel -i gpx -f waypoints.gpx -o kml -F waypoints-gpsbabel.kml
//   ogr2ogr -f KML waypoints-ogr2ogr.kml waypoints.gpx waypoints
TEST_F(KmlImportTest, KmlOfMapTools) {
  struct Tool {
    const char* file;
    const char16_t* group;
    bool descriptions;  // ogr2ogr keeps them as extended data only
  };
  // The group name comes from the tool's own file, so it differs in case between the two.
  const Tool tools[] = {
      {"waypoints-gpsbabel.kml", u"Waypoints", true},
      {"waypoints-ogr2ogr.kml", u"waypoints", false},
  };
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.file);
    std::remove("igo.db");  // each into a database of its own
    ImportClean(ReadFile(testsupport::DataFile(tool.file)));
    EXPECT_EQ(GroupNames(), (std::vector<std::u16string>{tool.group}));
    const auto labels = ReadTable<PoiLabel>(kLabelTable);
    ASSERT_EQ(labels.size(), 4u);
    // Gives the expected description where the tool writes one and an empty text where it does
    // not, so both files share the checks below.
    const auto description = [&](const char16_t* text) {
      return std::u16string(tool.descriptions ? text : u"");
    };
    ExpectNewLabel(labels[0], 0, u"Gundel", description(u"Restaurant im Stadtw\u00E4ldchen"),
                   160038912, 398589952);
    ExpectNewLabel(labels[1], 0, u"Caf\u00E9 & B\u00E4ckerei", description(u"Torten <seit 1858>"),
                   159776768, 398458880);
    // This waypoint lies west and south, so both values are negative. It and the next one expect
    // an empty description from either tool.
    ExpectNewLabel(labels[2], 0, u"Westlich & s\u00FCdlich", u"", -31064064, -339214336);
    ExpectNewLabel(labels[3], 0, u"Burg \U0001F3F0 Wien", u"", 137363456, 404357120);
  }
}

}  // namespace
