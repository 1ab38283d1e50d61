/*
 * Holds ReadKmlCoordinates to sscanf's results, on a list of awkward texts and on thousands of
 * generated ones, both through ExpectAsScanf. Tables of expected values then cover what sscanf
 * cannot tell: whether a position is off the earth or out of range, and its value in millionths of
 * a degree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pois/coordinates.h"

namespace {

// The coordinates were read with sscanf's "%f,%f" before: every text must
// still give the same numbers, or fail the same way.
void ExpectAsScanf(const std::string& text) {
  float longitude = 0;
  float latitude = 0;
  const bool scanned = std::sscanf(text.c_str(), "%f,%f", &longitude, &latitude) == 2;
  const KmlCoordinates read = ReadKmlCoordinates(text.c_str());
  // Off-the-earth and out-of-range results count as read here, because sscanf knows no limits. A
  // failed ASSERT leaves just this function, so the caller's loop goes on with the next text.
  ASSERT_EQ(read.status != KmlCoordinates::Status::kNotTwoNumbers, scanned) << "[" << text << "]";
  if (!scanned)
    return;
  for (const auto& [mine, theirs] :
       {std::pair{read.longitude, longitude}, {read.latitude, latitude}}) {
    // NaN is unequal even to itself, so EXPECT_EQ would fail on two matching NaNs.
    if (std::isnan(theirs)) {
      EXPECT_TRUE(std::isnan(mine)) << "[" << text << "]";
    } else {
      EXPECT_EQ(mine, theirs) << "[" << text << "]";
      // 0 and -0 compare equal; without this check a lost sign, as in "-1e-50" underflowing to -0,
      // would pass.
      EXPECT_EQ(std::signbit(mine), std::signbit(theirs)) << "[" << text << "]";
    }
  }
}

TEST(KmlCoordinatesTest, AcceptsWhatScanfAccepted) {
  // 1.000000059604644775390625 lies halfway between two floats, and the far last digit tips it
  // upwards: rounding to double first would lose that and give 1. The last text is two literals
  // because "\xA047" would be read as one escape.
  const char* texts[] = {
      "19.123456,47.25,0",
      "19.5, 47.5",
      " \t\n\v\f\r19.5,\r\n47.5 x",
      "+19.5,+47.5",
      "-19.5,-47.5",
      "19.5 ,47.5",
      "19.5;47.5",
      ",1",
      "1,",
      "1",
      "",
      "- 1,2",
      "+-1,2",
      "--1,2",
      "1,--2",
      ".5,5.",
      ".,1",
      "1.e3,2",
      "00012,0002",
      "1e,2",
      "1e+,2",
      "1E-2,3e+1",
      "1e5000,2",
      "-1e5000,2",
      "1e-50,-1e-50",
      "1e-40,2",
      "0x1p3,2",
      "0X1P-1,0x.8",
      "0x,2",
      "0xg,2",
      "0x1p,2",
      "0x1.8p+1,-0x1",
      "1,0x",
      "inf,nan",
      "INFINITY,-NaN(12)",
      "+inf,-Inf",
      "infin,2",
      "1,infin",
      "1,infinit",
      "1,infx",
      "1,nan(",
      "nan(,2",
      "nan(abc),1",
      "1,nan(a b)",
      "in,2",
      "1,2e",
      "1,e",
      "1e+5x,2",
      "1,,2",
      "\xD9\xA3,2",
      "179.999999,0",
      "-0.000001,0",
      "1e39,0",
      "340282346638528859811704183484516925440,0",
      "340282356779733661637539395458142568448,0",
      "0.000000000000000000000000000000000000000000001,1",
      "123456789012345678901234567890,1",
      "1.00000005960464477539062500000000000000001,1",
      "19.5,\xC2\xA0"
      "47.5",
  };
  for (const char* text : texts) ExpectAsScanf(text);

  // Every text of up to three of these pieces, followed by ",1" or not.
  const std::vector<std::string> pieces = {"",      " ",   "+",  "-", "0",  "1", "9",
                                           ".",     "e",   "E-", "x", "0x", "p", "inf",
                                           "INITY", "nan", "(",  ")", ","};
  // 19 pieces in three places with two tails make 13718 texts, among them joined words such as
  // "infINITY" and "nan()".
  for (const auto& a : pieces)
    for (const auto& b : pieces)
      for (const auto& c : pieces)
        for (const char* tail : {"", ",1"}) ExpectAsScanf(a + b + c + tail);
}

TEST(KmlCoordinatesTest, PositionsOffTheEarth) {
  struct Case {
    const char* text;
    KmlCoordinates::Status status;
  };
  // At 8388608 units a degree, 256 degrees is 2147483648 units, one more than a signed 32-bit
  // integer holds; 255 still fits.
  const Case cases[] = {
      {"180,90", KmlCoordinates::Status::kOk},
      {"-180,-90", KmlCoordinates::Status::kOk},
      {"180.0000001,90.000001", KmlCoordinates::Status::kOk},  // the same floats
      {"181,0", KmlCoordinates::Status::kOffTheEarth},
      {"0,91", KmlCoordinates::Status::kOffTheEarth},
      {"-0,-90.01", KmlCoordinates::Status::kOffTheEarth},
      {"255,0", KmlCoordinates::Status::kOffTheEarth},
      {"256,0", KmlCoordinates::Status::kOutOfRange},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadKmlCoordinates(c.text).status, c.status) << c.text;
}

}  // namespace

namespace {

// The position as written, without single precision: rounded to 6
// decimals, a tie away from zero, in millionths of a degree; not for
// hexadecimal numbers.
TEST(KmlCoordinatesTest, DecimalTextsAreReadExactlyTo6Decimals) {
  struct Case {
    const char* text;
    bool decimal;
    std::int64_t longitude;
    std::int64_t latitude;
  };
  // A seventh decimal of 5 rounds away from zero, so -0.0000005 gives -1, while -0.0000004 gives
  // 0. An exponent without digits is ignored: "1.5e" is 1.5.
  const Case cases[] = {
      {"19.123455,47.250000,0", true, 19123455, 47250000},
      {"19.123455000000001,47.25", true, 19123455, 47250000},
      {"19.1234555,-0.0000005", true, 19123456, -1},
      {"-0.0000004,.5", true, 0, 500000},
      {" 19.5, 47.5 x", true, 19500000, 47500000},
      {"1e1,2.5E-1", true, 10000000, 250000},
      {"179.999999,0.000001e2", true, 179999999, 100},
      {"0000000000000000019.5,0.", true, 19500000, 0},
      {"1.5e,2e+", true, 1500000, 2000000},
      {"0x1p1,2", false, 0, 0},
  };
  for (const Case& c : cases) {
    const KmlCoordinates read = ReadKmlCoordinates(c.text);
    ASSERT_EQ(read.status, KmlCoordinates::Status::kOk) << c.text;
    EXPECT_EQ(read.decimal, c.decimal) << c.text;
    // The zeros in the hexadecimal row are fillers and are not compared.
    if (c.decimal) {
      EXPECT_EQ(read.microLongitude, c.longitude) << c.text;
      EXPECT_EQ(read.microLatitude, c.latitude) << c.text;
    }
  }
}

}  // namespace
