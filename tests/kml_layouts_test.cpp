// Mode e on the KML that map tools write, and on the shapes that used to
// lose POIs: each case runs the built program on a database that already
// holds POIs, and checks the exit status, the groups and POIs stored, or,
// when the file is refused, that igo.db is byte for byte what it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <sys/stat.h>
#include <zip.h>

#include "codec/fixed_point.h"
#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/tables.h"
#include "kml/kmz_archive.h"
#include "support/test_support.h"
#include "text/utf.h"

using testsupport::ReadFile;
using testsupport::RunIgoconv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// One POI expected in the label table. The rows are compared by position, so the order of a case's
// POIs is part of what it expects, and two POIs of the same name, such as the two bridges of the
// Google Earth file, stay two entries.
struct Poi {
  Poi(std::int32_t group, std::string name, double longitude, double latitude,
      std::optional<std::string> description = std::nullopt)
      : group(group),
        name(std::move(name)),
        longitude(longitude),
        latitude(latitude),
        description(std::move(description)) {}
  // An index from 0 into Expected::groups, compared with the groupIndex of the stored record; it
  // is not a row ID.
  std::int32_t group;
  std::string name;
  double longitude;  // as written in the file
  double latitude;
  std::optional<std::string> description;  // checked when given
};

// What the import of one file must give.
struct Expected {
  // The defaults serve the refusals: with an exit status other than 0, Check looks at neither
  // groups nor POIs and compares the bytes of the database instead, so such a case passes {} for
  // both.
  Expected(int exitStatus, std::vector<std::string> groups = {}, std::vector<Poi> pois = {},
           std::string out = "", std::string err = "")
      : exitStatus(exitStatus),
        groups(std::move(groups)),
        pois(std::move(pois)),
        out(std::move(out)),
        err(std::move(err)) {}
  int exitStatus;
  std::vector<std::string> groups;
  std::vector<Poi> pois;
  // Compared whole, so a case that gives it must give every line the run prints there. Leaving it
  // empty makes no claim that nothing was printed.
  std::string out;  // standard output, checked when not empty
  // Searched for anywhere in the output, so a case can pin one message among several. To show that
  // a message is absent, a test has to compare the output itself.
  std::string err;  // a part of standard error, checked when not empty
};

// Degrees into fixed point, to the nearest unit.
std::int32_t Fixed(double degrees) {
  // The codec's own conversion gives the expected value, so the cases check which position reaches
  // the record, and state no raw units. A value such as 47.515625, which is 47 + 33/64, is exact
  // as a double.
  return DegreesToFixedNearest(degrees);
}

// What a GPX file gives on the fixture's database: GPX cannot show a group
// without POIs, so the stored group "Alt" stays, emptied, and the groups of
// the file follow it.
Expected AfterAlt(Expected expected) {
  // Putting "Alt" in front moves the groups of the file up by one, so the index of each POI has to
  // move with them: {"igo"} with a POI in group 0 becomes {"Alt", "igo"} with that POI in group 1.
  // The argument is a copy, so the caller's value stays as it was.
  expected.groups.insert(expected.groups.begin(), "Alt");
  for (Poi& poi : expected.pois) ++poi.group;
  return expected;
}

// Returns the DATA column of the rows in the order of their IDs, the order in which Check pairs
// them with the expected groups and POIs. Without the "order by", SQLite would promise no order.
std::vector<std::vector<std::uint8_t>> Blobs(const std::string& dbPath, const char* table) {
  testsupport::RawDb raw(dbPath);
  std::vector<std::vector<std::uint8_t>> blobs;
  sqlite3_stmt* statement = nullptr;
  // A table name cannot be a bound parameter in SQL, so it is joined into the text. The callers
  // pass the constants kGroupTable and kLabelTable.
  const std::string sql = std::string("select DATA from ") + table + " order by ID";
  EXPECT_EQ(sqlite3_prepare_v2(raw.handle(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, 0));
    // The pointer from sqlite3_column_blob is good only until the next step or the finalize, so
    // the bytes are copied into the list before the loop goes on.
    blobs.emplace_back(blob, blob + sqlite3_column_bytes(statement, 0));
  }
  sqlite3_finalize(statement);
  return blobs;
}

// A zip archive at `path` with the given entries (name, bytes).
void WriteZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  // ZIP_TRUNCATE drops what an earlier archive at this path held, so one test can write the same
  // file name again and again without entries left over.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, bytes] : entries) {
    // The last argument, 0, leaves the bytes with the caller: libzip neither copies nor frees them
    // and reads them when the archive is closed. `entries` has to live until zip_close below,
    // which it does as the function's argument.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_NE(source, nullptr);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
  }
  // The archive is written to disk here and not by the calls that add entries, so a failure to
  // write shows in this result. An ASSERT leaves just this function; the calling test goes on.
  ASSERT_EQ(zip_close(archive), 0);
}

// UTF-16 bytes with a byte-order mark, of a text in UTF-8.
std::string Utf16Bytes(const std::string& utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : Utf8ToUtf16(utf8)) {
    // Each unit is split by itself, so the halves of a surrogate pair keep their order and only
    // the bytes inside a unit swap. The euro sign, unit 0x20AC, gives FE FF 20 AC in big endian
    // and FF FE AC 20 in little endian, mark included.
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return out;
}

std::string Kml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n" +
         body + "\n</kml>\n";
}

// Both arguments go in as they are, without escaping. A case can therefore pass markup, an empty
// geometry, or bytes of another encoding, but has to write "&amp;" itself for a plain ampersand.
std::string Placemark(const std::string& name, const std::string& geometry) {
  return "<Placemark><name>" + name + "</name>" + geometry + "</Placemark>";
}

// KML puts the longitude first, in the same order as the arguments of Poi: "1.5,2.5" is expected
// back as longitude 1.5 and latitude 2.5.
std::string Point(const std::string& coordinates) {
  return "<Point><coordinates>" + coordinates + "</coordinates></Point>";
}

// Runs the built program in a directory of its own for each test. SetUp fills igo.db and keeps its
// bytes; CheckFile puts a case's input there, Check runs mode e and compares, and after a
// successful import puts the kept bytes back, so the cases of one test do not build on each other.
// A test that calls RunIgoconv directly has to restore igo.db itself.
class KmlLayoutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A database with POIs of its own, which a refused file must leave alone.
    testsupport::RawDb(dir_.File("igo.db")).CreateTable("TRACKS_V1");
    // Imported by the program itself, this leaves a group "Alt" with the POI "vorher" in the
    // database. A refusal then has something to lose, and the GPX cases find the stored group that
    // AfterAlt expects.
    WriteFile(dir_.File("igo.kml"),
              Kml("<Document><Folder><name>Alt</name>" + Placemark("vorher", Point("1.5,2.5")) +
                  "</Folder></Document>"));
    // A fatal failure in SetUp keeps the body of the test from running, so no case is checked
    // against a database that was never filled.
    ASSERT_EQ(RunIgoconv({"e"}, dir_.path().string()).exitStatus, 0);
    // The input must not stay: some cases need a directory without igo.kml, to see igo.kmz taken
    // in its place or the message that neither exists.
    std::remove(dir_.File("igo.kml").c_str());
    before_ = ReadFile(dir_.File("igo.db"));
  }

  // Runs mode e on what is in the directory and checks the outcome.
  void Check(const std::string& what, const Expected& expected) {
    // The cases share the lines below, so a failure there would not tell which one it belongs to;
    // the trace adds the name to each message.
    SCOPED_TRACE(what);
    const testsupport::RunResult run = RunIgoconv({"e"}, dir_.path().string());
    EXPECT_EQ(run.exitStatus, expected.exitStatus) << run.out << run.err;
    if (!expected.out.empty()) {
      EXPECT_EQ(run.out, expected.out);
    }
    if (!expected.err.empty()) {
      EXPECT_NE(run.err.find(expected.err), std::string::npos) << run.err;
    }
    // A refused file must leave the database unchanged to the byte, which is more than equal
    // groups and POIs would show. Nothing has to be restored then, so this way out skips the end
    // of the function.
    if (expected.exitStatus != 0) {
      EXPECT_EQ(ReadFile(dir_.File("igo.db")), before_) << "igo.db changed";
      return;
    }
    std::vector<std::string> groups;
    for (const auto& blob : Blobs(dir_.File("igo.db"), kGroupTable)) {
      PoiGroup group;
      group.ReadData(blob.data(), static_cast<std::uint32_t>(blob.size()));
      // A group without a name and one with an empty name look the same here, both "". The names
      // and descriptions of the POIs below are read in the same way.
      groups.push_back(Utf16ToUtf8(group.name.value_or(u"")));
    }
    EXPECT_EQ(groups, expected.groups);
    const auto blobs = Blobs(dir_.File("igo.db"), kLabelTable);
    // Fatal, unlike the checks around it: the loop below uses one index for both lists, and would
    // run past the end of the expected POIs if more rows were stored.
    ASSERT_EQ(blobs.size(), expected.pois.size());
    for (std::size_t i = 0; i < blobs.size(); ++i) {
      PoiLabel label;
      label.ReadData(blobs[i].data(), static_cast<std::uint32_t>(blobs[i].size()));
      const Poi& poi = expected.pois[i];
      EXPECT_EQ(label.groupIndex, poi.group) << poi.name;
      EXPECT_EQ(Utf16ToUtf8(label.name.value_or(u"")), poi.name);
      EXPECT_EQ(label.longitude, Fixed(poi.longitude)) << poi.name;
      EXPECT_EQ(label.latitude, Fixed(poi.latitude)) << poi.name;
      // An absent description leaves the stored one unchecked, while "" demands that the record
      // holds no text or an empty one.
      if (poi.description) {
        EXPECT_EQ(Utf16ToUtf8(label.description.value_or(u"")), *poi.description) << poi.name;
      }
    }
    // Restore the database for the next case.
    WriteFile(dir_.File("igo.db"), before_);
  }

  // Saves the bytes as igo.kml whatever they are, so KML, GPX and zip archives go in under the
  // same name and the program has to tell them apart by their contents.
  void CheckFile(const std::string& what, const std::string& bytes, const Expected& expected) {
    WriteFile(dir_.File("igo.kml"), bytes);
    Check(what, expected);
    // Removed after the run, so that a later case that needs igo.kml to be missing, or to be a
    // directory, finds the name free.
    std::remove(dir_.File("igo.kml").c_str());
  }

  TempDir dir_;
  // The bytes of igo.db after SetUp. They serve twice: as what a refused file must leave behind,
  // and as what is written back after an import.
  std::string before_;
};

// One file per layout that a map tool writes.
TEST_F(KmlLayoutsTest, FilesOfMapTools) {
  struct Layout {
    const char* file;
    Expected expected;
  };
  // The waypoints that ogr2ogr wrote into both of its layouts.
  const std::vector<Poi> ogrWaypoints = {{0, "Gundel", 19.078125, 47.515625},
                                         {0,
                                          "Caf\xC3\xA9 & B\xC3\xA4"
                                          "ckerei",
                                          19.046875, 47.5},
                                         {0,
                                          "Westlich & s\xC3\xBC"
                                          "dlich",
                                          -3.703125, -40.4375},
                                         {0, "Burg \xF0\x9F\x8F\xB0 Wien", 16.375, 48.203125}};
  // A group's name joins the names of its folders with '_'. Groups come in the order of their
  // first POI, and a folder without POIs of its own gives none; the "encoding" lines follow the
  // order of the folders and name those too. In the My Places file "Lido" in Strand comes before
  // "Hotel" in Urlaub.kml, so the group of the inner folder is 1 and that of the outer one is 2,
  // although Urlaub.kml is printed first.
  const std::vector<Layout> layouts = {
      {"google-earth-pro.kml",
       {0,
        {"Budapest", "Budapest_Caf\xC3\xA9s"},
        {{0, "Parlament", 19.046875, 47.5078125,
          "Neugotisch, <b>1904</b> fertig<br/>F\xC3\xBChrungen t\xC3\xA4glich"},
         {1, "Gerbeaud", 19.0498046875, 47.4970703125,
          "V\xC3\xB6r\xC3\xB6smarty t\xC3\xA9r 7<br>seit 1858"},
         {0,
          "Br\xC3\xBC"
          "cken",
          19.0439453125, 47.4990234375},
         {0,
          "Br\xC3\xBC"
          "cken",
          19.05078125, 47.4853515625}},
        "encoding Budapest...\nencoding Caf\xC3\xA9s...\n"}},
      {"google-earth-my-places.kml",
       {0,
        {"My Places", "My Places_Urlaub.kml_Strand", "My Places_Urlaub.kml", "Temporary Places"},
        {{0, "Home", 16.375, 48.203125},
         {1, "Lido", 12.375, 45.40625},
         {2, "Hotel", 12.3359375, 45.4375},
         {3, "Search result", 2.375, 48.84375}},
        "encoding My Places...\nencoding Urlaub.kml...\nencoding Strand...\nencoding Temporary "
        "Places...\n"}},
      {"google-my-maps.kml",
       {0,
        {"Orte"},
        {{0, "Stift Melk", 15.3359375, 48.2265625, "Barockes Kloster<br>Eintritt 14 \xE2\x82\xAC"},
         {0, "D\xC3\xBCrnstein", 15.51953125, 48.39453125, ""}},
        "",
        "placemark 1 \"Radweg\" in folder \"Route\" has no Point coordinates, skipped"}},
      {"ogr2ogr-kml.kml", {0, {"waypoints"}, ogrWaypoints}},
      {"ogr2ogr-libkml.kml", {0, {"waypoints"}, ogrWaypoints, "encoding waypoints...\n"}},
      {"gpsbabel-trip.kml",
       {0,
        {"Waypoints", "Tracks_Rundgang_Points"},
        {{0, "Gundel", 19.078125, 47.515625, "Restaurant im Stadtw\xC3\xA4ldchen"},
         {0,
          "Caf\xC3\xA9 & B\xC3\xA4"
          "ckerei",
          19.046875, 47.5, "Torten <seit 1858>"},
         {1, "Rundgang-0", 19.0, 47.5},
         {1, "Rundgang-1", 19.015625, 47.507813}},
        "encoding Waypoints...\nencoding Tracks...\nencoding Rundgang...\nencoding Points...\n",
        "placemark 1 \"Path\" in folder \"Tracks_Rundgang\" has no Point coordinates, skipped"}},
      {"organic-maps.kml",
       {0,
        {"Budapest 2024"},
        {{0,
          "Sz\xC3\xA9"
          "chenyi f\xC3\xBCrd\xC5\x91",
          19.08203125, 47.5185546875, "Thermalbad"},
         {0, "Markthalle", 19.05859375, 47.4873046875, ""}},
        "",
        "placemark 3 \"Spaziergang\" in folder \"Budapest 2024\" has no Point coordinates"}},
      {"osmand.kml",
       {0,
        {"Restaurants", "Parking", "favorites"},
        {{0, "Menza", 19.0634765625, 47.50390625, "Liszt Ferenc t\xC3\xA9r 2"},
         {1, "Parkhaus", 19.0546875, 47.4951171875},
         {2, "Ohne Kategorie", -0.125, 51.5}},
        "encoding Restaurants...\nencoding Parking...\n"}},
  };
  for (const Layout& layout : layouts)
    CheckFile(layout.file,
              ReadFile(testsupport::DataFile(std::string("kml-layouts/") + layout.file)),
              layout.expected);
}

// KMZ archives, as Google Earth, My Maps and Organic Maps save them.
TEST_F(KmlLayoutsTest, KmzArchives) {
  const std::string kml = ReadFile(testsupport::DataFile("kml-layouts/organic-maps.kml"));
  // Descriptions are left out, hence unchecked: the plain file with the same document has them
  // checked in the test above. What matters here is that the archive gives the same groups, names
  // and positions.
  const Expected organic{0,
                         {"Budapest 2024"},
                         {{0,
                           "Sz\xC3\xA9"
                           "chenyi f\xC3\xBCrd\xC5\x91",
                           19.08203125, 47.5185546875},
                          {0, "Markthalle", 19.05859375, 47.4873046875}}};
  const std::string kmz = dir_.File("made.kmz");
  // The order of the entries is the point. Taking the first entry would give a picture, and taking
  // the first .kml at any depth would give files/other.kml, which holds no POI; the expected
  // result comes only from doc.kml at the top level.
  WriteZip(kmz, {{"images/icon.png", "\x89PNG"}, {"files/other.kml", "<kml/>"}, {"doc.kml", kml}});

  WriteFile(dir_.File("igo.kml"), ReadFile(kmz));
  Check("a KMZ saved as igo.kml", organic);
  // Renaming also frees the path of made.kmz for the next archive. igo.kml has to go as well
  // before the run, since igo.kmz is looked for when there is no igo.kml.
  std::rename(kmz.c_str(), dir_.File("igo.kmz").c_str());
  std::remove(dir_.File("igo.kml").c_str());
  Check("igo.kmz without igo.kml", organic);
  std::remove(dir_.File("igo.kmz").c_str());

  // The document is a good one, but it lies in a folder of the archive. The refusal shows that the
  // search does not go down into folders when the top level has no .kml.
  WriteZip(kmz, {{"files/doc.kml", kml}, {"readme.txt", "x"}});
  const std::string noKml = ReadFile(kmz);
  CheckFile("no .kml at the top level", noKml,
            {1, {}, {}, "", "igo.kml: the zip archive holds no .kml file at its top level"});
  WriteZip(kmz, {{"doc.kml", kml}});
  const std::string whole = ReadFile(kmz);
  // A zip archive keeps its directory at the end, so the first half still begins like an archive
  // but has lost the list of its entries.
  CheckFile("a cut archive", whole.substr(0, whole.size() / 2),
            {1, {}, {}, "", "igo.kml: a damaged zip archive"});
  // A wrong checksum: one byte of the stored document changed.
  std::string damaged = whole;
  const std::size_t at = damaged.find("Markthalle");
  if (at != std::string::npos) {
    // One byte takes the place of another, so sizes and offsets in the archive still hold. It
    // opens as before, and the failure comes when doc.kml is read.
    damaged[at] = 'X';
    CheckFile("a changed entry", damaged, {1, {}, {}, "", "igo.kml: cannot read doc.kml"});
  }
  // The byte-order mark takes the text through the conversion, which gives "x" in UTF-8. It is the
  // parser that then refuses it, so its message on standard output is what the case looks for.
  CheckFile("UTF-16 text that is no XML", Utf16Bytes("x", false),
            {1, {}, {}, "Parser error: < missing\n"});
  WriteZip(kmz, {{"doc.kml", "<kml>\n<Document>\n<name>x</nam>"}});
  CheckFile("a parser error in the archive", ReadFile(kmz),
            {1,
             {},
             {},
             "Parser error: Node close tag mismatch\n",
             "igoconv: igo.kml/doc.kml:3:8: Node close tag mismatch\n"});
}

// An entry may inflate to 200 times its archive, to at least 16 MiB
// whatever the ratio, and never to the 4 GiB the parser refuses.
TEST(KmzBoundTest, InflatedSizeBound) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  // For 1000 bytes the ratio would allow just 200,000, so the floor of 16 MiB holds; it does so up
  // to 83,886 bytes. At 1 MiB the ratio decides, with 200 MiB. At 100 MiB it would allow 20,000
  // MiB, so the cap of one byte below 4 GiB applies. The largest 64-bit size must give the cap
  // too, though 200 times that size does not fit into 64 bits.
  const struct {
    std::uint64_t archive;
    std::uint64_t bound;
  } cases[] = {
      {0, 16 * kMiB},
      {1000, 16 * kMiB},
      {kMiB, 200 * kMiB},
      {100 * kMiB, (std::uint64_t{4} << 30) - 1},
      {~std::uint64_t{0}, (std::uint64_t{4} << 30) - 1},
  };
  for (const auto& test : cases) EXPECT_EQ(InflatedSizeBound(test.archive), test.bound);
}

// A real but very repetitive document packs more than 200 times; below
// 16 MiB it opens all the same.
TEST_F(KmlLayoutsTest, RepetitiveSmallArchiveOpens) {
  std::string kml = "<kml><Folder><name>F</name>";
  // Stops just past 8 MiB, well below the floor of 16 MiB. The same placemark over and over is
  // what lets deflate pack the text by far more than real files allow.
  while (kml.size() < 8 * (std::size_t{1} << 20))
    kml += "<Placemark><name>Same</name><Point><coordinates>1,2</coordinates></Point></Placemark>";
  kml += "</Folder></kml>";
  const std::string path = dir_.File("same.kmz");
  WriteZip(path, {{"doc.kml", kml}});
  const std::string archive = testsupport::ReadBytes(path);
  // Makes sure the case tests what it means to. For a text of 8 MiB the archive has to be smaller
  // than about 41,900 bytes; with a larger one the ratio alone would let the document through, and
  // the floor would not be tested.
  ASSERT_GT(kml.size(), 200 * archive.size());
  KmzArchive zip;
  std::string why;
  // Uses the archive reader directly instead of running the program, in the order it needs: open,
  // find the entry, read it by its index.
  ASSERT_TRUE(zip.Open(archive, why)) << why;
  const std::optional<std::uint64_t> index = zip.FirstTopLevelKml();
  ASSERT_TRUE(index);
  std::string text;
  EXPECT_TRUE(zip.Read(*index, text, why)) << why;
  EXPECT_EQ(text, kml);
}

// The shapes that lost POIs, or were refused, before.
TEST_F(KmlLayoutsTest, ShapesThatLostPois) {
  const std::string one = Placemark("a", Point("1.5,2.5,0"));
  // The tags stand in the description without CDATA or escapes, so to the XML reader they are
  // child elements. The case expects them back as text, "x <b>y</b> z".
  const std::string html = "<Placemark><name>h</name><description>x <b>y</b> z</description>" +
                           Point("1,2") + "</Placemark>";
  // A case is one whole igo.kml and its outcome. A placemark can give more than one POI: the one
  // with a MultiGeometry of points expects three, at 1,2, at 3,4 from the nested MultiGeometry and
  // at 5,6, with the same name and description, and none from the line string between them.
  struct Case {
    const char* what;
    std::string bytes;
    Expected expected;
  };
  // One position off the Earth refuses the whole file, even after a good placemark. The hint about
  // swapped numbers is expected just where swapping would help: "35.6875,139.6875" becomes
  // longitude 139.6875 and latitude 35.6875, which fits. For "100,91" it would give latitude 100,
  // still out of range, so that message must end without the hint, which the line end in the
  // expected text makes sure of.
  const std::vector<Case> cases = {
      // White space in a tag is any of the six bytes, a vertical tab and a
      // form feed too: they end a name as a space does.
      {"a vertical tab or form feed after a tag's name",
       Kml("<Document\v><Folder\fid=\"f\"><name\v>F</name\f><Placemark\vid=\"p\">"
           "<name>P</name><Point\v\f>\v<coordinates>1.5,2.5</coordinates></Point></Placemark>"
           "</Folder></Document>"),
       {0, {"F"}, {{0, "P", 1.5, 2.5}}}},
      {"prefixed names",
       "<kml:kml xmlns:kml=\"http://www.opengis.net/kml/2.2\"><kml:Document><kml:name>P</kml:name>"
       "<kml:Placemark><kml:name>a</kml:name><kml:Point><kml:coordinates>1.5,2.5</kml:coordinates>"
       "</kml:Point></kml:Placemark></kml:Document></kml:kml>",
       {0, {"P"}, {{0, "a", 1.5, 2.5}}}},
      {"a route only",
       Kml("<Document>" +
           Placemark("r",
                     "<LineString><coordinates>1,2 3,4"
                     "</coordinates></LineString>") +
           "</Document>"),
       {1,
        {},
        {},
        "",
        "igo.kml: none of its 1 placemarks has a Point position (1 with LineString); the "
        "database is left as it was"}},
      {"a network link only",
       Kml("<NetworkLink><name>n</name><Link><href>http://example.org/a.kml</href></Link>"
           "</NetworkLink>"),
       {1,
        {},
        {},
        "",
        "igo.kml: the root element <kml> holds no Document, Folder or Placemark, only "
        "<NetworkLink>; the database is left as it was"}},
      {"a document of network links",
       Kml("<Document><NetworkLink><Link><href>a.kml</href></Link></NetworkLink></Document>"),
       {1, {}, {}, "", "it holds no placemark, only 1 NetworkLink elements"}},
      {"a GPX file: its waypoints, in a group named after the file",
       "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><wpt lat=\"1\" lon=\"2\"><name>w</name>"
       "</wpt></gpx>",
       AfterAlt({0, {"igo"}, {{0, "w", 2, 1}}, "encoding igo...\n"})},
      {"MultiGeometry of lines only",
       Kml("<Document>" +
           Placemark("m",
                     "<MultiGeometry><LineString><coordinates>1,2 3,4</coordinates>"
                     "</LineString></MultiGeometry>") +
           Placemark("p", "<Polygon></Polygon>") + "</Document>"),
       {1,
        {},
        {},
        "",
        "none of its 2 placemarks has a Point position (1 with MultiGeometry, 1 with Polygon)"}},
      {"lines in the walked element, points outside it",
       Kml("<Document>" +
           Placemark("r", "<LineString><coordinates>1,2 3,4</coordinates></LineString>") +
           "</Document><Folder>" + one + "</Folder>"),
       {1,
        {},
        {},
        "",
        "none of its 1 placemarks has a Point position (1 with LineString), and 1 more lie "
        "outside <Document> and its folders; the database is left as it was"}},
      {"a lone placemark", Kml(one), {0, {"a"}, {{0, "a", 1.5, 2.5}}}},
      {"a placemark after other elements",
       Kml("<NetworkLinkControl></NetworkLinkControl><Style id='s'></Style>" + one),
       {0, {"a"}, {{0, "a", 1.5, 2.5}}}},
      {"MultiGeometry of points",
       Kml("<Folder><name>F</name><Placemark><name>m</name><description>d</description>"
           "<MultiGeometry>" +
           Point("1,2") +
           "<LineString><coordinates>0,0 1,1</coordinates>"
           "</LineString><MultiGeometry>" +
           Point("3,4") + "</MultiGeometry>" + Point("5,6") +
           "</MultiGeometry></Placemark></Folder>"),
       {0, {"F"}, {{0, "m", 1, 2, "d"}, {0, "m", 3, 4, "d"}, {0, "m", 5, 6, "d"}}}},
      {"UTF-16 little endian",
       Utf16Bytes("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" +
                      Kml("<Folder><name>\xE2\x82\xAC</name>" +
                          Placemark("\xC3\xA9 \xF0\x9F\x98\x80", Point("1.5,2.5")) + "</Folder>"),
                  false),
       {0, {"\xE2\x82\xAC"}, {{0, "\xC3\xA9 \xF0\x9F\x98\x80", 1.5, 2.5}}}},
      {"UTF-16 big endian",
       Utf16Bytes(Kml("<Folder><name>\xE2\x82\xAC</name>" + one + "</Folder>"), true),
       {0, {"\xE2\x82\xAC"}, {{0, "a", 1.5, 2.5}}}},
      {"windows-1252",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<kml><Folder><name>\x80</name>" +
           Placemark("It\x92s caf\xE9", Point("1.5,2.5")) + "</Folder></kml>",
       {0, {"\xE2\x82\xAC"}, {{0, "It\xE2\x80\x99s caf\xC3\xA9", 1.5, 2.5}}}},
      {"ISO-8859-2",
       "<?xml version='1.0' encoding='ISO-8859-2'?><kml><Folder><name>\xF5</name>" + one +
           "</Folder></kml>",
       {0, {"\xC5\x91"}, {{0, "a", 1.5, 2.5}}}},
      {"an unknown encoding",
       "<?xml version=\"1.0\" encoding=\"x-klingon\"?>\n" + Kml("<Folder>" + one + "</Folder>"),
       {1, {}, {}, "", "igo.kml: the encoding \"x-klingon\" is not known"}},
      {"bytes that are no character of the encoding",
       "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><kml><Folder><name>\xC3\xA9</name>" + one +
           "</Folder></kml>",
       {1, {}, {}, "", "are not a character of US-ASCII"}},
      {"UTF-16 declared on one-byte text",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + Kml("<Folder>" + one + "</Folder>"),
       {1, {}, {}, "", "has no byte-order mark"}},
      {"white space in a close tag",
       Kml("<Folder><name>F</name >\n<Placemark><name>a</name\n>" + Point("1.5,2.5") +
           "</Placemark ></Folder>"),
       {0, {"F"}, {{0, "a", 1.5, 2.5}}}},
      {"HTML without CDATA",
       Kml("<Folder><name>F</name>" + html + "</Folder>"),
       {0, {"F"}, {{0, "h", 1, 2, "x <b>y</b> z"}}}},
      {"latitude 91",
       Kml("<Folder><name>F</name>" + Placemark("n", Point("100,91")) + "</Folder>"),
       {1,
        {},
        {},
        "",
        "igoconv: placemark 1 \"n\" in folder \"F\": coordinates \"100,91\" are no position on the "
        "Earth (latitude 91 is beyond \xC2\xB1"
        "90 degrees)\n"}},
      {"longitude 181",
       Kml("<Folder><name>F</name>" + Placemark("e", Point("-181,10")) + "</Folder>"),
       {1,
        {},
        {},
        "",
        "coordinates \"-181,10\" are no position on the Earth (longitude -181 is beyond \xC2\xB1"
        "180 degrees)\n"}},
      {"swapped",
       Kml("<Folder><name>F</name>" + one + Placemark("t", Point("35.6875,139.6875")) +
           "</Folder>"),
       {1,
        {},
        {},
        "",
        "igoconv: placemark 2 \"t\" in folder \"F\": coordinates \"35.6875,139.6875\" are no "
        "position on the Earth (latitude 139.6875 is beyond \xC2\xB1"
        "90 degrees); longitude and "
        "latitude look swapped (KML puts the longitude first)\n"}},
      {"a parser error",
       "<kml>\n  <Document>\r\n<name>\xC3\xA9</nam>",
       {1,
        {},
        {},
        "Parser error: Node close tag mismatch\n",
        "igoconv: igo.kml:3:8: Node close tag mismatch\n"}},
  };
  // In the parser error case "\xC3\xA9" is two bytes but one column: the letter stands in column 7
  // after "<name>", which puts the close tag at 3:8. The CR LF before that line counts as one line
  // end.
  for (const Case& c : cases) CheckFile(c.what, c.bytes, c.expected);
}

// The cases put different things at the path igo.kml, so each has to clear it before the next.
// Standard output has the same short line in every case, without a line end, and the reason stands
// on standard error.
TEST_F(KmlLayoutsTest, FilesThatCannotBeOpened) {
#ifndef _WIN32  // no FIFOs on Windows
  // Nothing ever writes to this FIFO, so a plain open for reading would wait for ever. The run
  // ends only because the program finds out what kind of file it is before it reads.
  ASSERT_EQ(mkfifo(dir_.File("igo.kml").c_str(), 0600), 0);
  Check("a FIFO", {1,
                   {},
                   {},
                   "Unable to open igo.kml",
                   "igoconv: cannot open igo.kml: it is a FIFO, not a regular file\n"});
  std::remove(dir_.File("igo.kml").c_str());
#endif

  ASSERT_TRUE(std::filesystem::create_directory(dir_.File("igo.kml")));
  Check("a directory",
        {1, {}, {}, "Unable to open igo.kml", "igoconv: cannot open igo.kml: it is a directory\n"});
  std::filesystem::remove(dir_.File("igo.kml"));

  // The path is free again after the removals above and the fixture never made an igo.kmz, so the
  // message has to speak of both names.
  Check("neither igo.kml nor igo.kmz",
        {1,
         {},
         {},
         "Unable to open igo.kml",
         "igoconv: cannot open igo.kml: No such file or directory (nor is there an igo.kmz)\n"});
#ifndef _WIN32  // a file without read permission is a POSIX notion
  // Root may read a file whatever its permission bits say, so under that user the open would
  // succeed and the case is left out.
  if (geteuid() != 0) {
    WriteFile(dir_.File("igo.kml"), Kml(""));
    chmod(dir_.File("igo.kml").c_str(), 0);
    Check(
        "no permission",
        {1, {}, {}, "Unable to open igo.kml", "igoconv: cannot open igo.kml: Permission denied\n"});
  }
#endif
}

// The document is read as a stream: what a tree of the whole document
// gave stays, also where the order of the elements is odd, and nothing is
// said about the contents of a document that turns out not to be well
// formed.
TEST_F(KmlLayoutsTest, ReadAsAStream) {
  // The folder's name stands after a placemark and a subfolder, yet both groups and the "encoding"
  // lines must carry it, so the first reading cannot settle the groups. Of two names the first one
  // counts: "Late", not "Later". The name of the Document, "D", is no part of the groups' names.
  CheckFile("a folder's name after its first placemark and its subfolder",
            Kml("<Document><name>D</name><Folder>" + Placemark("P1", Point("1,2")) +
                "<Folder><name>Sub</name>" + Placemark("P2", Point("3,4")) +
                "</Folder><name>Late</name><name>Later</name></Folder></Document>"),
            {0,
             {"Late", "Late_Sub"},
             {{0, "P1", 1, 2}, {1, "P2", 3, 4}},
             "encoding Late...\nencoding Sub...\n"});
  // The placemark has no folder, so its own name becomes the name of the group. The second <name>,
  // after the point, replaces neither that nor the name of the POI.
  CheckFile("a lone placemark named after its placemarks' points",
            Kml(Placemark("Lone", Point("5,6") + "<name>ignored</name>")),
            {0, {"Lone"}, {{0, "Lone", 5, 6}}});
  CheckFile("stray text after the root element",
            Kml("<Folder><name>F</name>" + Placemark("P", Point("1,2")) + "</Folder>") +
                "\n  junk <!-- c -->\n",
            {0,
             {"F"},
             {{0, "P", 1, 2}},
             "",
             "igoconv: warning: igo.kml:6:3: text after the end of the root element, ignored\n"});
  CheckFile("an element after the root element",
            Kml("<Folder>" + Placemark("P", Point("1,2")) + "</Folder>") + "<kml/>\n",
            {1,
             {},
             {},
             "Parser error: element after the end of the root element\n",
             "igoconv: igo.kml:5:1: element after the end of the root element\n"});
  CheckFile("a NUL byte inside the document",
            Kml("<Folder>\r\n" + Placemark("P", Point("1,2")) + std::string(1, '\0') + "</Folder>"),
            {1, {}, {}, "Parser error: NUL character\n", "igoconv: igo.kml:4:83: NUL character\n"});
  CheckFile("CR LF and lone CR line ends in the place of a failure",
            "<kml>\r\n<Folder>\r<name>x</name>\r\n</Document>\r\n</kml>",
            {1,
             {},
             {},
             "Parser error: Node close tag mismatch\n",
             "igoconv: igo.kml:4:1: Node close tag mismatch\n"});
  // Placemarks that would be warned about come before the failure: neither
  // their warnings nor the folders' lines are printed.
  const testsupport::RunResult run = [&] {
    WriteFile(dir_.File("igo.kml"), Kml("<Folder><name>F</name>" + Placemark("no point", "") +
                                        Placemark("P", Point("1,2")) + "</Folder></Foldr>"));
    return RunIgoconv({"e"}, dir_.path().string());
  }();
  EXPECT_EQ(run.exitStatus, 1);
  // Both outputs are compared whole. Check looks for a part of standard error, so a warning
  // printed before the parser's message would get past it.
  EXPECT_EQ(run.out, "Parser error: Node close tag mismatch\n");
  EXPECT_EQ(run.err, "igoconv: igo.kml:3:158: Node close tag mismatch\n");
  EXPECT_EQ(ReadFile(dir_.File("igo.db")), before_);
  std::remove(dir_.File("igo.kml").c_str());

  // Documents that the first reading leaves to a tree of the document say
  // what follows the root once, from the tree.
  const std::string stray = "\n junk\n";
  CheckFile("a GPX file, with text after its root element",
            "<gpx version=\"1.1\"><wpt lat=\"1\" lon=\"2\"><name>w</name></wpt></gpx>" + stray,
            AfterAlt({0,
                      {"igo"},
                      {{0, "w", 2, 1}},
                      "encoding igo...\n",
                      "igoconv: warning: igo.kml:2:2: text after the end of the root element, "
                      "ignored\n"}));
  // The outer Document and the folder "Saved" appear neither in the group's name nor in the
  // output, which start at "A". The place is 6:2: four lines from Kml, one empty line, then a
  // space before the word.
  CheckFile("a folder saved by Google Earth, with text after its root element",
            Kml("<Document><name>igo.kml</name><Folder><name>Saved</name><Folder><name>A</name>" +
                Placemark("P", Point("1,2")) + "</Folder></Folder></Document>") +
                stray,
            {0,
             {"A"},
             {{0, "P", 1, 2}},
             "encoding A...\n",
             "igoconv: warning: igo.kml:6:2: text after the end of the root element, ignored\n"});
  for (const std::string& document :
       {"<gpx><wpt lat=\"1\" lon=\"2\"/></gpx>" + stray,
        Kml("<Document><Folder><name>S</name><Folder>" + Placemark("P", Point("1,2")) +
            "</Folder></Folder></Document>") +
            stray}) {
    WriteFile(dir_.File("igo.kml"), document);
    const testsupport::RunResult once = RunIgoconv({"e"}, dir_.path().string());
    EXPECT_EQ(once.exitStatus, 0) << once.err;
    // Counts the lines of standard error because a search for the warning would also succeed if it
    // came twice. A repeated warning would make a third line.
    EXPECT_EQ(std::count(once.err.begin(), once.err.end(), '\n'), 2) << once.err;
    EXPECT_NE(once.err.find("text after the end of the root element"), std::string::npos);
    // These runs do not go through Check, so the database is put back here before the next
    // document is imported.
    WriteFile(dir_.File("igo.db"), before_);
  }
  std::remove(dir_.File("igo.kml").c_str());
}

// The Documents Google Earth wraps around a saved folder are passed over in a
// second reading of the document, which starts the walk at the saved folder:
// with the names of its folders given after what they hold, behind two
// wrappers, and with a link of an archive inside it.
TEST_F(KmlLayoutsTest, SavedFolderReadAsAStream) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;  // one: a KML file
    Expected expected;
  };
  // The names of the wrappers must not show up in any group. In the first case the name of folder
  // B follows its subfolder, and the group still has to be "B_C"; B gets no group of its own since
  // it holds no placemark directly. In the last case the linked document adds its own name below
  // the folder with the link, which gives "F_Linked".
  const Case cases[] = {
      {"names after what the folders hold",
       {{"igo.kml",
         Kml("<Document><Folder><Folder>" + Placemark("p1", Point("1,2")) +
             "<name>A</name></Folder><Folder><Folder><name>C</name>" +
             Placemark("p2", Point("3,4")) +
             "</Folder><name>B</name></Folder><name>Saved</name></Folder><name>igo.kml</name>"
             "</Document>")}},
       {0,
        {"A", "B_C"},
        {{0, "p1", 1, 2}, {1, "p2", 3, 4}},
        "encoding A...\nencoding B...\nencoding C...\n"}},
      {"wrapped twice, a placemark skipped",
       {{"igo.kml", Kml("<Document><Document><Folder><name>Saved</name><Folder><name>A</name>" +
                        Placemark("none", "") + Placemark("p", Point("1,2")) +
                        "</Folder></Folder><name>inner</name></Document><name>outer</name>"
                        "</Document>")}},
       {0,
        {"A"},
        {{0, "p", 1, 2}},
        "encoding A...\n",
        "igoconv: warning: placemark 1 \"none\" in folder \"A\" has no Point coordinates, "
        "skipped\n"}},
      {"a link inside the saved folder",
       {{"doc.kml", Kml("<Document><name>igo.kml</name><Folder><name>Saved</name><Folder>"
                        "<name>F</name><NetworkLink><name>L</name><Link><href>l.kml</href></Link>"
                        "</NetworkLink></Folder></Folder></Document>")},
        {"l.kml",
         Kml("<Document><name>Linked</name>" + Placemark("q", Point("5,6")) + "</Document>")}},
       {0, {"F_Linked"}, {{0, "q", 5, 6}}, "encoding F...\nencoding Linked...\n"}},
  };
  for (const Case& c : cases) {
    // A single entry is saved as plain KML, under igo.kml as always, and its entry name is not
    // used. Links are followed only inside an archive, so the case with a linked document has to
    // be packed.
    if (c.entries.size() == 1) {
      CheckFile(c.what, c.entries.front().second, c.expected);
      continue;
    }
    const std::string kmz = dir_.File("saved.kmz");
    WriteZip(kmz, c.entries);
    CheckFile(c.what, ReadFile(kmz), c.expected);
  }
}

// GPX waypoints: the files of map apps, and the shapes at the edges.
TEST_F(KmlLayoutsTest, GpxWaypoints) {
  struct Case {
    std::string what;
    std::string bytes;
    Expected expected;
  };
  const auto data = [](const char* name) {
    return ReadFile(testsupport::DataFile(std::string("gpx-layouts/") + name));
  };
  const auto gpx = [](const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
           body + "\n</gpx>\n";
  };
  // Shared by two cases, the file as it stands and the same file with CR LF line ends, so that
  // both are held to one result.
  const Expected organicMaps =
      AfterAlt({0,
                {"Budapest 2024"},
                {{0,
                  "Sz\xC3\xA9"
                  "chenyi f\xC3\xBCrd\xC5\x91",
                  19.08203125, 47.5185546875, "Thermalbad & Sauna"},
                 {0, "Markthalle", 19.05859375, 47.4873046875, ""}},
                "encoding Budapest 2024...\n",
                "igoconv: warning: igo.kml: 1 track not imported: only waypoints are\n"});
  const std::vector<Case> cases = {
      {"OsmAnd favourites: groups from <type>, the rest under the list's name", data("osmand.gpx"),
       AfterAlt({0,
                 {"Restaurants", "favorites", "Parking"},
                 {{0, "Menza", 19.0634765625, 47.50390625, "Liszt Ferenc t\xC3\xA9r 2"},
                  {1, "Ohne Kategorie", -0.125, 51.5, ""},
                  {2, "Parkhaus", 19.0546875, 47.4951171875},
                  {0, "Gerbeaud", 19.046875, 47.5}},
                 "encoding Restaurants...\nencoding favorites...\nencoding Parking...\n"})},
      {"Organic Maps: the list's name, a track skipped with a warning", data("organic-maps.gpx"),
       organicMaps},
      {"Organic Maps with CR LF line ends, as Windows programs write: the same",
       [&] {
         std::string crlf;
         // Puts a CR in front of every LF and leaves the other bytes alone. A CR that found its
         // way into a name or a checked description would fail against the expectation shared with
         // the unchanged file.
         for (const char c : data("organic-maps.gpx"))
           crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(),
       organicMaps},
      {"Garmin: no name in the metadata, the file's name; cmt where there is no desc",
       data("garmin.gpx"),
       AfterAlt({0,
                 {"igo"},
                 {{0, "Stephansdom", 16.375, 48.203125, "Dom"},
                  {0, "Prater", 16.3984375, 48.216796875, "Riesenrad"}},
                 "encoding igo...\n",
                 "igoconv: warning: igo.kml: 1 route not imported: only waypoints are\n"})},
      {"GPX 1.0: the document's <name>, prefixed names, attributes in any order",
       "<g:gpx version=\"1.0\" xmlns:g=\"http://www.topografix.com/GPX/1/0\"><g:name>Liste</g:name>"
       "<g:wpt lon = '19.5'\n lat=\"47.25\"><g:name>a &amp; b</g:name></g:wpt>"
       "<g:wpt g:lat=\"-33.875\" g:lon=\"151.1875\"/></g:gpx>",
       AfterAlt({0, {"Liste"}, {{0, "a & b", 19.5, 47.25}, {0, "", 151.1875, -33.875}}})},
      {"one group per type, however often it comes",
       gpx("<wpt lat=\"1\" lon=\"2\"><name>a</name><type>T</type></wpt>"
           "<wpt lat=\"3\" lon=\"4\"><name>b</name><type>U</type></wpt>"
           "<wpt lat=\"5\" lon=\"6\"><name>c</name><type>T</type></wpt>"),
       AfterAlt({0,
                 {"T", "U"},
                 {{0, "a", 2, 1}, {1, "b", 4, 3}, {0, "c", 6, 5}},
                 "encoding T...\nencoding U...\n"})},
      // A vertical tab is white space to the tag reader and to the attribute
      // reader alike.
      {"a vertical tab between a waypoint's name and its attributes",
       gpx("<wpt\vlat=\"47.6\" lon=\"8.6\"><name>v</name></wpt>\n"
           "<wpt\flat=\"1\"\vlon=\"2\"\t><name\v>w</name></wpt>"),
       AfterAlt({0, {"igo"}, {{0, "v", 8.6, 47.6}, {0, "w", 2, 1}}, "encoding igo...\n"})},
      {"a waypoint without lat and lon is skipped with a warning",
       gpx("<wpt lon=\"2\"><name>ohne</name></wpt>\n<wpt lat=\"1\" "
           "lon=\"2\"><name>mit</name></wpt>"),
       AfterAlt({0,
                 {"igo"},
                 {{0, "mit", 2, 1}},
                 "",
                 "igoconv: warning: igo.kml:3:1: waypoint 1 \"ohne\" has no lat and lon "
                 "attributes, skipped\n"})},
      {"a latitude beyond 90, with its line and column",
       gpx("<wpt lat=\"1\" lon=\"2\"><name>x&#10;y</name></wpt>\n  <wpt lat=\"147.5\" lon=\"19\">"
           "<name>C</name></wpt>"),
       {1,
        {},
        {},
        "",
        "igoconv: igo.kml:4:3: waypoint 2 \"C\": position lat=\"147.5\" lon=\"19\" is no position "
        "on the Earth (latitude 147.5 is beyond \xC2\xB1"
        "90 degrees); lat and lon look swapped\n"}},
      {"a position that is no number",
       gpx("<wpt lat=\"47,5\" lon=\"19\"/>"),
       {1,
        {},
        {},
        "",
        "igoconv: igo.kml:3:1: waypoint 1: position lat=\"47,5\" lon=\"19\" is not "
        "two numbers\n"}},
      {"an infinite longitude",
       gpx("<wpt lat=\"1\" lon=\"inf\"/>"),
       {1, {}, {}, "", "position lat=\"1\" lon=\"inf\" holds a value that is not finite"}},
      {"a not-a-number latitude",
       gpx("<wpt lat=\"nan\" lon=\"1\"/>"),
       {1, {}, {}, "", "igoconv: igo.kml:3:1: waypoint 1: position lat=\"nan\""}},
      // GPX coordinates are decimal numbers: a hexadecimal one, which the
      // number reader takes, is refused.
      {"a hexadecimal latitude",
       gpx("<wpt lat=\"1\" lon=\"2\"/>\n  <wpt lat=\"0x10\" lon=\"19\"><name>H</name></wpt>"),
       {1,
        {},
        {},
        "",
        "igoconv: igo.kml:4:3: waypoint 2 \"H\": lat=\"0x10\" lon=\"19\": GPX coordinates are "
        "decimal numbers\n"}},
      // The line of a waypoint counts the lines of the file as it stands,
      // also behind a document type whose quoted value holds '>'.
      {"a document type holding '>'",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n<!ENTITY e \"a>b\">\n]>\n"
       "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
       "<wpt lat=\"1\" lon=\"2\"><desc>&#10;&#10;</desc></wpt>\n"
       "<wpt lat=\"91\" lon=\"2\"/>\n</gpx>\n",
       {1, {}, {}, "", "igoconv: igo.kml:7:1: waypoint 2: position lat=\"91\""}},
      {"tracks and routes only",
       gpx("<rte><name>r</name></rte><trk/><trk/>"),
       {1,
        {},
        {},
        "",
        "igoconv: igo.kml: it holds no waypoint with a position (only 1 route and 2 tracks); the "
        "database is left as it was\n"}},
      {"an empty document",
       gpx(""),
       {1,
        {},
        {},
        "",
        "igoconv: igo.kml: it holds no waypoint with a position; the database is left as it "
        "was\n"}},
  };
  for (const Case& c : cases) CheckFile(c.what, c.bytes, c.expected);
}

// Network links inside a KMZ archive: the documents they name are walked in
// their place; other links are skipped and never read.
TEST_F(KmlLayoutsTest, KmzNetworkLinks) {
  // An empty name gives an empty <name> element, and messages about such a link then leave the
  // name out, as the chain of links below shows.
  const auto link = [](const std::string& name, const std::string& href) {
    return "<NetworkLink><name>" + name + "</name><Link><href>" + href +
           "</href></Link></NetworkLink>";
  };
  const auto list = [](const std::string& name, const std::string& placemarks) {
    // Without a name the document has no <name> element at all, which makes the walk fall back on
    // the name of the link: in the backup case the list in "files/Caf\xC3\xA9s Wien.kml" ends up
    // in the group "Caf\xC3\xA9s".
    return Kml("<Document>" + (name.empty() ? "" : "<name>" + name + "</name>") + placemarks +
               "</Document>");
  };
  const std::string kmz = dir_.File("made.kmz");
  // Packs the entries and hands the archive over as igo.kml. doc.kml is the document the links
  // start from; the paths in the messages have the form igo.kml/entry.
  const auto check = [&](const std::string& what,
                         const std::vector<std::pair<std::string, std::string>>& entries,
                         const Expected& expected) {
    WriteZip(kmz, entries);
    CheckFile(what, ReadFile(kmz), expected);
  };

  // An Organic Maps backup: doc.kml links every list in files/.
  check("an Organic Maps backup",
        {{"doc.kml", Kml("<Document><name>Backup</name>" + link("Urlaub", "files/Urlaub.kml") +
                         link("Caf\xC3\xA9s", "files/Caf%C3%A9s%20Wien.kml") + "</Document>")},
         {"files/Urlaub.kml", list("Urlaub", Placemark("Lido", Point("12.375,45.40625")))},
         {"files/Caf\xC3\xA9s Wien.kml",
          list("", Placemark("Sperl", Point("16.359375,48.1953125")) +
                       Placemark("Hawelka", Point("16.369140625,48.20703125")))}},
        {0,
         {"Urlaub", "Caf\xC3\xA9s"},
         {{0, "Lido", 12.375, 45.40625},
          {1, "Sperl", 16.359375, 48.1953125},
          {1, "Hawelka", 16.369140625, 48.20703125}},
         "encoding Urlaub...\nencoding Caf\xC3\xA9s...\n"});

  // "./sub/../b.kml" counts from the folder of layers/a.kml, not from doc.kml, and so names
  // layers/b.kml. The groups show that a link is walked where it stands: the placemark "eigen"
  // comes after the link, so the group "F" comes last although its folder was entered first.
  check("links inside folders and linked documents, relative to the linking entry",
        {{"doc.kml", Kml("<Document><Folder><name>F</name>" + link("a", "layers/a.kml") +
                         Placemark("eigen", Point("1,2")) + "</Folder></Document>")},
         {"layers/a.kml", list("A", Placemark("pa", Point("3,4")) + link("b", "./sub/../b.kml"))},
         {"layers/b.kml", list("B", Placemark("pb", Point("5,6")))}},
        {0,
         {"F_A", "F_A_B", "F"},
         {{0, "pa", 3, 4}, {1, "pb", 5, 6}, {2, "eigen", 1, 2}},
         "encoding F...\nencoding A...\nencoding B...\n"});

  // A linked document is walked while it is read, unless a folder's name
  // follows its placemarks: then it is read again, and what the documents
  // before it gave stays as it was.
  check("a linked document read twice after others read once",
        {{"doc.kml", Kml("<Document><Folder><name>M</name>" + Placemark("m", Point("1,2")) +
                         "</Folder>" + link("a", "a.kml") + link("b", "b.kml") + "</Document>")},
         {"a.kml", list("A", Placemark("pa", Point("3,4")))},
         {"b.kml", Kml("<Document><name>B</name><Placemark><name>s</name></Placemark><Folder>" +
                       Placemark("pl", Point("5,6")) + "<name>Late</name></Folder></Document>")}},
        {0,
         {"M", "A", "B_Late"},
         {{0, "m", 1, 2}, {1, "pa", 3, 4}, {2, "pl", 5, 6}},
         "encoding M...\nencoding A...\nencoding B...\nencoding Late...\n",
         "igoconv: warning: placemark 1 \"s\" in folder \"B\" has no Point coordinates, "
         "skipped\nigoconv: igo.db"});

  // The three placemarks are "q" in doc.kml and "s" and "l" in b.kml. The late name makes b.kml be
  // read again; if that reading counted too, the message would speak of five.
  check("what a linked document read twice skips is counted once",
        {{"doc.kml", Kml("<Document><Placemark><name>q</name></Placemark>" + link("b", "b.kml") +
                         "</Document>")},
         {"b.kml", Kml("<Document><name>B</name><Placemark><name>s</name></Placemark><Folder>"
                       "<Placemark><name>l</name><LineString><coordinates>1,2 3,4</coordinates>"
                       "</LineString></Placemark><name>Late</name></Folder></Document>")}},
        {1,
         {},
         {},
         "",
         "none of its 3 placemarks has a Point position (1 with LineString, 2 with no "
         "geometry)"});

  // a.kml is reached once from doc.kml, and both of its links lead to entries that were read
  // before. They are skipped with a warning instead of refusing the file, and "p" is stored once.
  check("a cycle ends at the entry read already",
        {{"doc.kml", Kml("<Document>" + link("a", "a.kml") + "</Document>")},
         {"a.kml", list("A", Placemark("p", Point("1,2")) + link("back", "doc.kml") +
                                 link("self", "a.kml"))}},
        {0,
         {"A"},
         {{0, "p", 1, 2}},
         "",
         "igoconv: warning: igo.kml/a.kml: NetworkLink \"self\" to \"a.kml\" skipped: \"a.kml\" is "
         "read already (links in a cycle, or twice)\n"});

  // Four links that cannot be followed, for different reasons: an address outside the archive, a
  // path that leaves it, an absolute path and an entry that does not exist.
  const std::string outside = link("web", "http://example.org/x.kml") + link("up", "../x.kml") +
                              link("root", "/etc/passwd") + link("missing", "files/none.kml");
  // The good link comes last, so the skipped ones before it must not end the walk. "../x.kml" has
  // to be refused as a path and not cut down to the x.kml that does exist.
  check("links out of the archive and to missing entries are skipped",
        {{"doc.kml", Kml("<Document>" + outside + link("ok", "x.kml") + "</Document>")},
         {"x.kml", list("X", Placemark("p", Point("1,2")))}},
        {0,
         {"X"},
         {{0, "p", 1, 2}},
         "",
         "igoconv: warning: igo.kml/doc.kml: NetworkLink \"up\" to \"../x.kml\" skipped: the path "
         "leaves the archive; it is never read\n"});
  // With nothing left to follow, the same four links make the file one without placemarks. They
  // are counted as NetworkLink elements although none could be read.
  check("only links that cannot be followed",
        {{"doc.kml", Kml("<Document>" + outside + "</Document>")}},
        {1, {}, {}, "", "it holds no placemark, only 4 NetworkLink elements"});

  // A chain of links deeper than the walk follows.
  std::vector<std::pair<std::string, std::string>> chain = {
      {"doc.kml", Kml("<Document>" + link("0", "d1.kml") + "</Document>")}};
  // Entry d1.kml lies one link below doc.kml, so d16.kml is the last that may be read and d17.kml
  // the first that is too deep. d17.kml links on to d18.kml, which is not in the archive; the walk
  // never gets that far.
  for (int depth = 1; depth <= 17; ++depth)
    chain.emplace_back(
        "d" + std::to_string(depth) + ".kml",
        list("L" + std::to_string(depth), Placemark("p" + std::to_string(depth), Point("1,2")) +
                                              link("", "d" + std::to_string(depth + 1) + ".kml")));
  WriteZip(kmz, chain);
  WriteFile(dir_.File("igo.kml"), ReadFile(kmz));
  // Run without Check because the test asks for both a present and an absent line of the output,
  // which an Expected cannot say.
  const testsupport::RunResult deep = RunIgoconv({"e"}, dir_.path().string());
  EXPECT_EQ(deep.exitStatus, 0) << deep.err;
  EXPECT_NE(deep.out.find("encoding L16...\n"), std::string::npos) << deep.out;
  EXPECT_EQ(deep.out.find("encoding L17"), std::string::npos) << deep.out;
  EXPECT_NE(deep.err.find("igo.kml/d16.kml: NetworkLink to \"d17.kml\" skipped: it lies deeper "
                          "than 16 links below doc.kml"),
            std::string::npos)
      << deep.err;
  // One placemark from each of d1.kml to d16.kml. What lies above the limit is kept; the link
  // beyond it costs a warning and no more.
  EXPECT_EQ(Blobs(dir_.File("igo.db"), kLabelTable).size(), 16u);
  // Puts back what this direct run changed; the checks below need the original database for their
  // comparison.
  WriteFile(dir_.File("igo.db"), before_);

  check("a linked document that cannot be parsed refuses the file",
        {{"doc.kml", Kml("<Document>" + link("a", "a.kml") + "</Document>")},
         {"a.kml", "<kml>\n<Document><name>x</nam>"}},
        {1,
         {},
         {},
         "Parser error: Node close tag mismatch\n",
         "igoconv: igo.kml/a.kml:2:18: Node close tag mismatch\n"});
  // A GPX document is accepted as igo.kml itself but not behind a link, where the root has to be
  // <kml>.
  check("a linked entry that is no KML refuses the file",
        {{"doc.kml", Kml("<Document>" + link("a", "a.gpx") + "</Document>")}, {"a.gpx", "<gpx/>"}},
        {1, {}, {}, "", "igoconv: igo.kml/a.gpx: the root element is <gpx>, not <kml>"});

  // In a plain KML file links are not followed, even to a file beside it.
  WriteFile(dir_.File("x.kml"), list("X", Placemark("p", Point("1,2"))));
  // x.kml lies in the same directory and holds a placemark, so following the link would import it.
  // The refusal shows that it was not read.
  CheckFile("a plain KML file", Kml("<Document>" + link("x", "x.kml") + "</Document>"),
            {1, {}, {}, "", "it holds no placemark, only 1 NetworkLink elements"});
}

}  // namespace
