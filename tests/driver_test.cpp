#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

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
    EXPECT_NE(result.err.find("database is locked"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
  }
  EXPECT_EQ(testsupport::ReadFile(dir.File("igo.kml")), "previous kml");
  EXPECT_EQ(testsupport::ReadFile(dir.File("igo.gpx")), "previous gpx");
  raw.Exec("rollback");
}

}  // namespace
