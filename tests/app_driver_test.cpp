#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

using testsupport::RunIgoconv;
using testsupport::TempDir;

namespace {

constexpr const char* kUsageTail =
    " [d|e|t]\n"
    "  d: decode iGO.db file into iGO.kml\n"
    "  e: encode iGO.kml into exising iGO.db\n"
    "  t: export tracks from iGO.db to iGO.gpx";

TEST(DriverTest, InvalidModesPrintTheUsageAndLeaveTheDatabaseAlone) {
  const std::vector<std::vector<std::string>> invalid = {{},    {"x"}, {"D"},  {"E"},
                                                         {"T"}, {""},  {"-t"}, {" t"}};
  for (const auto& args : invalid) {
    TempDir dir;
    const auto result = RunIgoconv(args, dir.path().string());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, std::string("Usage: ") + IGOCONV_BINARY + kUsageTail);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("igo.db")));
  }
}

// Of the mode only the first character counts; a second argument names the
// file (see CommandLineTest).
TEST(DriverTest, OnlyTheFirstCharacterOfTheFirstArgumentCounts) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"t"}, {"test"}, {"tx"}, {"tracks", "igo.gpx"}}) {
    TempDir dir;
    testsupport::RawDb(dir.File("igo.db")).CreateTable("TRACKS_V1");
    const auto result = RunIgoconv(args, dir.path().string());
    EXPECT_EQ(result.exitStatus, 0) << args[0];
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(std::filesystem::exists(dir.File("igo.gpx")));
  }
}

// A database that the program created would hold none of the device's data,
// and mode e would make one that replaces the device's whole database when
// copied back: every mode needs an existing igo.db, and touches no file
// without one.
TEST(DriverTest, MissingOrForeignDatabaseFailsAndTouchesNoFile) {
  const struct {
    std::optional<std::string> database;  // contents of igo.db, none when absent
    const char* message;
  } cases[] = {
      {std::nullopt, "igoconv: igo.db: no such file\n"},
      {"this is a text file, not a database, and long enough to have a header...." +
           std::string(4096, 'x'),
       "igoconv: igo.db: not an SQLite database\n"},
      // SQLite takes an empty file for an empty database: mode e would make it
      // one of only the POI tables, modes d and t would write empty files.
      {"", "igoconv: igo.db: empty file, not a database of the device\n"},
      // So it takes any file shorter than a database header, and a copy cut
      // short in its header.
      {"\n", "igoconv: igo.db: not an SQLite database\n"},
      {std::string("SQLite format 3\0", 16) + std::string(40, '\x01'),
       "igoconv: igo.db: not an SQLite database\n"},
      {std::string(100, '\0'), "igoconv: igo.db: not an SQLite database\n"},
  };
  for (const auto& test : cases) {
    for (const char* mode : {"d", "e", "t"}) {
      TempDir dir;
      if (test.database)
        testsupport::WriteFile(dir.File("igo.db"), *test.database);
      testsupport::WriteFile(dir.File("igo.kml"), "previous kml");
      testsupport::WriteFile(dir.File("igo.gpx"), "previous gpx");
      const auto before = testsupport::DirectoryEntries(dir.path());
      const auto result = RunIgoconv({mode}, dir.path().string());
      EXPECT_EQ(result.exitStatus, 1) << mode;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, test.message);
      EXPECT_EQ(testsupport::DirectoryEntries(dir.path()), before) << mode;
      EXPECT_EQ(testsupport::ReadFile(dir.File("igo.kml")), "previous kml");
      EXPECT_EQ(testsupport::ReadFile(dir.File("igo.gpx")), "previous gpx");
    }
  }
}

TEST(DriverTest, GpxThatCannotBeReplacedFailsAndLeavesNoTemporaryFile) {
  TempDir dir;
  testsupport::RawDb(dir.File("igo.db")).CreateTable("TRACKS_V1");
  std::filesystem::create_directories(dir.path() / "igo.gpx" / "in-the-way");
  const auto result = RunIgoconv({"t"}, dir.path().string());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("igo.gpx"), std::string::npos);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
  EXPECT_EQ(testsupport::DirectoryEntries(dir.path()),
            (std::vector<std::string>{"igo.db", "igo.gpx"}));
}

TEST(DriverTest, ExportsFailWhileAnotherProgramHoldsTheDatabase) {
  TempDir dir;
  testsupport::WriteFile(dir.File("igo.kml"), "previous kml");
  testsupport::WriteFile(dir.File("igo.gpx"), "previous gpx");
  testsupport::RawDb raw(dir.File("igo.db"));
  raw.CreateTable("TRACKS_V1");
  raw.CreateTable("WPOIGLOUP_V1");
  raw.Exec("begin exclusive");
  for (const char* mode : {"d", "t"}) {
    const auto result = RunIgoconv({mode}, dir.path().string());
    EXPECT_EQ(result.exitStatus, 1) << mode;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("database is locked: another program holds igo.db (waited 5 "
                              "seconds for it)"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
  }
  EXPECT_EQ(testsupport::ReadFile(dir.File("igo.kml")), "previous kml");
  EXPECT_EQ(testsupport::ReadFile(dir.File("igo.gpx")), "previous gpx");
  raw.Exec("rollback");
}

}  // namespace

namespace {

std::string Placemarks(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "<Placemark><name>P" + std::to_string(i) +
            "</name><Point><coordinates>1,2,0</coordinates></Point></Placemark>\n";
  return text;
}

std::string KmlDocument(int placemarks) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml><Folder><name>iGO POI</name>\n"
         "<Folder><name>G</name>\n" +
         Placemarks(placemarks) + "</Folder>\n</Folder></kml>\n";
}

}  // namespace

// What follows the end of the KML document, NUL bytes in it, an empty
// archive: each is told for what it is, at its line and column.
TEST(DriverTest, ImportTellsWhatIsWrongWithTheDocument) {
  const std::string kml = KmlDocument(2);
  const std::string kImported =
      "igoconv: igo.db: POIs: 0 kept, 0 changed, 2 added, 0 deleted; groups: 0 kept, 1 added, 0 "
      "deleted\n";
  const struct {
    const char* what;
    const char* file;
    std::string content;
    int exitStatus;
    std::string out;
    std::string err;
  } cases[] = {
      {"two documents in one file", "igo.kml", kml + kml, 1,
       "Parser error: element after the end of the root element\n",
       "igoconv: igo.kml:9:1: element after the end of the root element\n"},
      {"a NUL byte in a name", "igo.kml", kml.substr(0, 90) + '\0' + kml.substr(90), 1,
       "Parser error: NUL character\n", "igoconv: igo.kml:3:18: NUL character\n"},
      {"NUL padding at the end", "igo.kml", kml + std::string(300, '\0'), 0, "encoding G...\n",
       kImported},
      {"stray text at the end", "igo.kml", kml + "\n\n  -- saved by hand\n", 0, "encoding G...\n",
       "igoconv: warning: igo.kml:10:3: text after the end of the root element, ignored\n" +
           kImported},
      {"an empty zip archive", "igo.kmz", std::string("PK\x05\x06", 4) + std::string(18, '\0'), 1,
       "", "igoconv: igo.kmz: the zip archive holds no .kml file at its top level\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    TempDir dir;
    testsupport::RawDb(dir.File("igo.db")).CreateTable("WPOILABEL_V1");
    testsupport::WriteFile(dir.File(test.file), test.content);
    const auto result = RunIgoconv({"e"}, dir.path().string());
    EXPECT_EQ(result.exitStatus, test.exitStatus);
    EXPECT_EQ(result.out, test.out);
    EXPECT_EQ(result.err, test.err);
    EXPECT_EQ(testsupport::RawDb(dir.File("igo.db")).CountRows("WPOILABEL_V1"),
              test.exitStatus == 0 ? 2 : 0);
  }
}

// A root holding very many elements of distinct names is refused with the
// first few of them named; the walk stays linear in the document.
TEST(DriverTest, RootOfManyDistinctElementsIsRefused) {
  constexpr int kNames = 100000;
  std::string kml = "<kml>";
  for (int i = 0; i < kNames; ++i)
    kml += "<n" + std::to_string(i) + "></n" + std::to_string(i) + ">";
  kml += "</kml>";
  TempDir dir;
  testsupport::RawDb(dir.File("igo.db")).CreateTable("WPOILABEL_V1");
  testsupport::WriteFile(dir.File("igo.kml"), kml);
  const auto result = RunIgoconv({"e"}, dir.path().string());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err,
            "igoconv: igo.kml: the root element <kml> holds no Document, Folder or Placemark, "
            "only <n0>, <n1>, <n2>, <n3>, <n4>, <n5>, <n6>, <n7>, <n8>, <n9> and 99990 other "
            "names; the database is left as it was\n");
}
