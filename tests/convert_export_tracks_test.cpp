#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "app/terminal_messages.h"
#include "codec/fixed_point.h"
#include "convert/conversions.h"
#include "db/tables.h"
#include "support/test_support.h"

using testsupport::PutLe32;
using testsupport::RawDb;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

struct Point {
  std::int32_t time, longitude, latitude;
};

std::vector<std::uint8_t> Blob(std::initializer_list<Point> points) {
  std::vector<std::uint8_t> blob;
  for (const Point& p : points) {
    PutLe32(blob, static_cast<std::uint32_t>(p.time));
    PutLe32(blob, static_cast<std::uint32_t>(p.longitude));
    PutLe32(blob, static_cast<std::uint32_t>(p.latitude));
  }
  return blob;
}

// Runs mode t in a fresh working directory, on a connection of its own.
class TrackExportTest : public ::testing::Test {
 protected:
  std::string Export() {
    PoiDatabase database;
    EXPECT_EQ(database.Open(u"igo.db", OpenMode::kCreate), 0);
    TerminalMessages messages;
    EXPECT_EQ(ExportTracks(database, messages), 1);
    return ReadFile("igo.gpx");
  }

  TempDir dir_{true};
};

TEST_F(TrackExportTest, GoldenDocument) {
  {
    RawDb raw("igo.db");
    raw.CreateTable(kTrackTable);
    // Steps of 2 s (same segment) and 3 s (new segment), then a step back.
    raw.Insert(kTrackTable, 0, 0, 0, std::nullopt,
               Blob({{1000, -8388608, 398458880},
                     {1002, 16384, -16384},
                     {1005, 0, 0},
                     {1001, 2147483647, -2147483647 - 1}}));
    // Time 0 disables the test for the next point; a negative time has no
    // time element; the latest time a track can hold.
    raw.Insert(kTrackTable, 0, 0, 0, std::nullopt,
               Blob({{0, 1, -1}, {100, 2, 3}, {-5, 4, 5}, {2147483647, 6, 7}}));
    raw.Insert(kTrackTable, 0, 0, 0, std::nullopt, std::vector<std::uint8_t>(5, 0xEE));
    auto twentyFive = Blob({{1718013600, 159383552, 398458880}, {1718013601, 159383552, 1}});
    twentyFive.push_back(0xFF);
    raw.Insert(kTrackTable, 0, 0, 0, std::nullopt, twentyFive);
    raw.Insert(kTrackTable, 0, 0, 0, std::nullopt, std::nullopt);
    raw.Insert(kTrackTable, 0, 0, 0, std::nullopt, std::vector<std::uint8_t>{});
  }
  const std::string gpx = Export();
  EXPECT_EQ(gpx, testsupport::Golden("tracks.gpx", gpx));
}

TEST_F(TrackExportTest, DocumentWithoutTracks) {
  const std::string expected = ReadFile(testsupport::DataFile("no-tracks.gpx"));
  EXPECT_EQ(Export(), expected);  // no igo.db yet: it is created empty
  {
    RawDb raw("igo.db");
    raw.CreateTable(kTrackTable);
  }
  EXPECT_EQ(Export(), expected);
}

TEST_F(TrackExportTest, TimesAreUtcWhateverTheTimeZone) {
  const char* previous = std::getenv("TZ");
  const std::string saved = previous ? previous : "";
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  {
    RawDb raw("igo.db");
    raw.CreateTable(kTrackTable);
    raw.Insert(kTrackTable, 0, 0, 0, std::nullopt, Blob({{86399, 0, 0}}));
  }
  const std::string gpx = Export();
  if (previous)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_NE(gpx.find("<time>1970-01-01T23:59:59Z</time>"), std::string::npos);
}

TEST(FixedPointTest, RoundsExactTiesAwayFromZero) {
  struct Case {
    std::int32_t fixed;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {16384, 8, "0.00195313"},
      {-16384, 8, "-0.00195313"},
      {49152, 8, "0.00585938"},
      {398458880, 8, "47.50000000"},
      {-8388608, 8, "-1.00000000"},
      {2147483647, 8, "255.99999988"},
      {-2147483647 - 1, 8, "-256.00000000"},
      {65536, 6, "0.007813"},
      {-65536, 6, "-0.007813"},
      {160419168, 6, "19.123455"},
      {396361728, 6, "47.250000"},
      {0, 6, "0.000000"},
      {-1, 6, "-0.000000"},
      {1, 8, "0.00000012"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDegrees(c.fixed, c.decimals), c.text) << c.fixed;
}

}  // namespace

// Against the C library's conversion of the exact value (a double holds every
// fixed-point position exactly), for every number of decimals; exact ties,
// which the C library rounds to even, are left to the table above.
TEST(FixedPointTest, AgreesWithTheCLibraryOutsideTies) {
  std::mt19937 random(23);
  for (int round = 0; round < 20000; ++round) {
    const auto fixed = static_cast<std::int32_t>(random());
    for (int decimals = 0; decimals <= 8; ++decimals) {
      static constexpr std::uint64_t kPowers[] = {1,      10,      100,      1000,     10000,
                                                  100000, 1000000, 10000000, 100000000};
      const auto magnitude = static_cast<std::uint64_t>(std::llabs(std::int64_t{fixed}));
      if ((magnitude * kPowers[decimals]) % (1u << 23) == (1u << 22))
        continue;
      char expected[32];
      std::snprintf(expected, sizeof expected, "%.*f", decimals, fixed / 8388608.0);
      EXPECT_EQ(FormatDegrees(fixed, decimals), expected) << fixed << " " << decimals;
    }
  }
}
