// FormatDegrees computes the text of a position from the fixed-point integer.
// These tests hold it against the C library's printf of the same value as a
// double (value / 2^23, which is exact), on every value whose exact decimal
// expansion lies at or next to a rounding half, on the extremes and on a few
// million random values. An exact half is the one place where the two differ
// on purpose: igo.kml and igo.gpx round it away from zero on every platform,
// where the C library may round it to even.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "codec/fixed_point.h"

namespace {

// 10^decimals = 5^decimals * 2^decimals, so value * 10^decimals =
// fixed * 5^decimals / 2^(23 - decimals): the digits after the last one
// written are the remainder of |fixed| * 5^decimals modulo 2^(23 - decimals).
struct Scale {
  int decimals;
  std::uint64_t five;  // 5^decimals
  int shift;           // 23 - decimals
};

constexpr Scale kScales[] = {{6, 15625, 17}, {8, 390625, 15}};

bool IsExactHalf(std::int32_t fixed, const Scale& scale) {
  const std::uint64_t magnitude = static_cast<std::uint64_t>(std::abs(std::int64_t{fixed}));
  const std::uint64_t mask = (std::uint64_t{1} << scale.shift) - 1;
  return ((magnitude * scale.five) & mask) == (std::uint64_t{1} << (scale.shift - 1));
}

// What printf writes, except that an exact half is rounded away from zero: the
// value is moved one unit in the last place outward first, far too little to
// reach any other rounding boundary.
std::string Expected(std::int32_t fixed, const Scale& scale) {
  double value = fixed / kUnitsPerDegree;
  if (IsExactHalf(fixed, scale))
    value = std::nextafter(value, std::copysign(std::numeric_limits<double>::infinity(), value));
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%.*f", scale.decimals, value);
  return std::string(text, static_cast<std::size_t>(length));
}

std::string Written(std::int32_t fixed, const Scale& scale) {
  char text[kDegreesTextMax];
  return std::string(text, FormatDegrees(fixed, scale.decimals, text));
}

// The inverse of an odd number modulo 2^64 (Newton's iteration).
std::uint64_t OddInverse(std::uint64_t odd) {
  std::uint64_t inverse = odd;
  for (int step = 0; step < 6; ++step) inverse *= 2 - odd * inverse;
  return inverse;
}

TEST(FixedPointTest, AgreesWithPrintfAtAndBesideEveryRoundingHalf) {
  for (const Scale& scale : kScales) {
    // Since 5^decimals is odd, the values whose remainder is r are exactly
    // those congruent to r * (5^decimals)^-1 modulo 2^shift: one per step of
    // 2^shift over the whole 32-bit range.
    const std::uint64_t modulus = std::uint64_t{1} << scale.shift;
    const std::uint64_t inverse = OddInverse(scale.five);
    int exactHalves = 0;
    for (std::int64_t offset = -2; offset <= 2; ++offset) {
      const std::uint64_t remainder = modulus / 2 + static_cast<std::uint64_t>(offset);
      const std::uint64_t first = (remainder * inverse) & (modulus - 1);
      for (std::int64_t fixed = std::numeric_limits<std::int32_t>::min() + std::int64_t(first);
           fixed <= std::numeric_limits<std::int32_t>::max();
           fixed += static_cast<std::int64_t>(modulus)) {
        const auto value = static_cast<std::int32_t>(fixed);
        exactHalves += IsExactHalf(value, scale) ? 1 : 0;
        ASSERT_EQ(Written(value, scale), Expected(value, scale))
            << value << " with " << scale.decimals << " decimals";
      }
    }
    // Every odd multiple of 2^(shift - 1), positive and negative, was seen.
    EXPECT_EQ(exactHalves, std::int64_t{1} << (32 - scale.shift)) << scale.decimals;
  }
}

TEST(FixedPointTest, AgreesWithPrintfOnTheExtremes) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::int32_t values[] = {kMin,    kMin + 1, kMin + 2, -8388609, -8388608, -8388607,
                                 -2,      -1,       0,        1,        2,        8388607,
                                 8388608, 8388609,  kMax - 2, kMax - 1, kMax};
  for (const Scale& scale : kScales)
    for (const std::int32_t value : values)
      EXPECT_EQ(Written(value, scale), Expected(value, scale))
          << value << " with " << scale.decimals << " decimals";
}

TEST(FixedPointTest, AgreesWithPrintfOnRandomValues) {
  std::mt19937 random(20261216);
  std::uniform_int_distribution<std::int32_t> any(std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max());
  for (const Scale& scale : kScales)
    for (int i = 0; i < 2'000'000; ++i) {
      const std::int32_t value = any(random);
      ASSERT_EQ(Written(value, scale), Expected(value, scale))
          << value << " with " << scale.decimals << " decimals";
    }
}

}  // namespace
