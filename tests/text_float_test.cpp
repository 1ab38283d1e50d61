/*
 * Compares the portable number conversions with FloatOfText, DoubleOfText and ShortestText, on
 * tables of edge cases and on random values. The random generators have fixed seeds, so a failing
 * value turns up again in the next run.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "text/float_text.h"

// The portable forms, which the web build uses, must give what <charconv>
// gives here: the same bits of every value, the same text of every float.
namespace {

struct ValueCase {
  const char* text;
  bool hex;
};

// Compares bits because == would take 0 and -0 as equal and NaN as different from itself. Each
// text is read both as a float and as a double, so one case covers the limits of both.
void ExpectSameValues(const std::string& text, bool hex) {
  const char* from = text.data();
  const char* to = from + text.size();
  EXPECT_EQ(std::bit_cast<std::uint32_t>(PortableFloatOfText(from, to, hex)),
            std::bit_cast<std::uint32_t>(FloatOfText(from, to, hex)))
      << text << (hex ? " (hex)" : "");
  EXPECT_EQ(std::bit_cast<std::uint64_t>(PortableDoubleOfText(from, to, hex)),
            std::bit_cast<std::uint64_t>(DoubleOfText(from, to, hex)))
      << text << (hex ? " (hex)" : "");
}

TEST(FloatOfText, PortableFormReadsTheSameValues) {
  // 181.00000762939453 lies just below the middle of two floats, which are 2^-16 apart there.
  // 2.4703282292062328e-324 is just above half the smallest double and 1P-1075 exactly half. Hex
  // texts have no "0x", and their exponent counts powers of two: 1.8p4 is 24, while the e in
  // abcdef is a digit.
  const ValueCase cases[] = {
      {"0", false},
      {"1", false},
      {"12.5", false},
      {".5", false},
      {"7.", false},
      {"181.00000762939453", false},
      {"0.1", false},
      {"3.4028235e38", false},
      {"3.4028236e38", false},  // rounds to the largest float
      {"1e39", false},          // beyond a float: infinity
      {"1e309", false},         // beyond a double too
      {"1e-46", false},         // below a float: zero
      {"1.4e-45", false},       // the smallest subnormal float
      {"2.4703282292062328e-324", false},
      {"1E5", false},
      {"1e+05", false},
      {"123456789012345678901234567890", false},
      {"1", true},
      {"1.8p4", true},
      {"ff.8", true},
      {".8", true},
      {"1p-149", true},
      {"1p200", true},
      {"1P-1075", true},
      {"abcdef", true},
  };
  for (const ValueCase& c : cases) ExpectSameValues(c.text, c.hex);
}

TEST(FloatOfText, PortableFormReadsTheSameRandomTexts) {
  std::mt19937_64 random(29);
  std::uniform_int_distribution<int> digits(1, 20);
  for (int i = 0; i < 20000; ++i) {
    // Random bits spread the exponents over the whole double range, so many of these texts are far
    // too large or too small for a float.
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value))
      continue;
    char text[64];
    // The texts are unsigned, hence fabs. Up to 20 digits after the point is more than a double
    // needs to be exact.
    std::snprintf(text, sizeof text, "%.*e", digits(random), std::fabs(value));
    ExpectSameValues(text, false);
    std::snprintf(text, sizeof text, "%a", std::fabs(value));
    ExpectSameValues(text + 2, true);  // without "0x"
  }
}

TEST(ShortestText, Table) {
  struct Case {
    float value;
    const char* text;
  };
  // The shortest digits that read back as the same float: 90.000008f prints as 90.00001, since no
  // other float is nearer to that.
  const Case cases[] = {
      {0.0f, "0"},
      {-0.0f, "-0"},
      {200.0f, "200"},
      {-181.5f, "-181.5"},
      {90.000008f, "90.00001"},
      {255.99998f, "255.99998"},
      {1e10f, "1e+10"},
      {1e-10f, "1e-10"},
      {123456792.0f, "123456792"},  // a whole number: all its digits
      {0.001f, "0.001"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortestText(c.value), c.text) << c.text;
    // Both forms are held to the written text, so an error they share would show as well.
    EXPECT_EQ(PortableShortestText(c.value), c.text) << c.text;
  }
}

TEST(ShortestText, PortableFormWritesTheSameRandomTexts) {
  std::mt19937 random(29);
  std::uniform_real_distribution<float> degrees(-256.0f, 256.0f);
  for (int i = 0; i < 20000; ++i) {
    // bit_cast needs equal sizes, and the generator's result type may be wider than 32 bits.
    const float anything = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (!std::isnan(anything)) {
      EXPECT_EQ(PortableShortestText(anything), ShortestText(anything)) << anything;
    }
    const float position = degrees(random);
    EXPECT_EQ(PortableShortestText(position), ShortestText(position)) << position;
  }
}

}  // namespace
