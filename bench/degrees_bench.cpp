// Checks FormatDegrees against printf on a range of fixed-point values (by
// default all 2^32) for the 6 decimals of igo.kml and the 8 of igo.gpx, and
// times both ways of writing the numbers. printf's text is the reference
// except at an exact half, which FormatDegrees rounds away from zero.
//
//   degrees_bench [first [count]]     (first as a signed 32-bit value)
//
// The whole range takes a long while (printf is the slow side); the unit
// tests cover every value at or beside a rounding half and random values.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "codec/fixed_point.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool IsExactHalf(std::int32_t fixed, int decimals) {
  const std::uint64_t magnitude = static_cast<std::uint64_t>(std::abs(std::int64_t{fixed}));
  const std::uint64_t five = decimals == 6 ? 15625 : 390625;
  const int shift = 23 - decimals;
  const std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
  return ((magnitude * five) & mask) == (std::uint64_t{1} << (shift - 1));
}

int Reference(std::int32_t fixed, int decimals, char* text) {
  double value = fixed / kUnitsPerDegree;
  if (IsExactHalf(fixed, decimals))
    value = std::nextafter(value, std::copysign(std::numeric_limits<double>::infinity(), value));
  return std::snprintf(text, 64, "%.*f", decimals, value);
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t first = std::numeric_limits<std::int32_t>::min();
  std::int64_t count = std::int64_t{1} << 32;
  if (argc > 1)
    first = std::strtoll(argv[1], nullptr, 10);
  if (argc > 2)
    count = std::strtoll(argv[2], nullptr, 10);
  const std::int64_t end = std::min<std::int64_t>(
      first + count, std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1);
  std::uint64_t mismatches = 0;
  for (const int decimals : {6, 8}) {
    double ours = 0;
    double theirs = 0;
    constexpr std::int64_t kBlock = 1 << 20;
    for (std::int64_t block = first; block < end; block += kBlock) {
      const std::int64_t blockEnd = std::min(block + kBlock, end);
      static char written[kBlock][kDegreesTextMax];
      static unsigned char lengths[kBlock];
      auto start = std::chrono::steady_clock::now();
      for (std::int64_t value = block; value < blockEnd; ++value)
        lengths[value - block] = static_cast<unsigned char>(
            FormatDegrees(static_cast<std::int32_t>(value), decimals, written[value - block]));
      ours += Seconds(start);
      start = std::chrono::steady_clock::now();
      for (std::int64_t value = block; value < blockEnd; ++value) {
        char text[64];
        const int length = Reference(static_cast<std::int32_t>(value), decimals, text);
        if (length != lengths[value - block] ||
            std::memcmp(text, written[value - block], lengths[value - block]) != 0) {
          if (++mismatches <= 10)
            std::fprintf(stderr, "%lld with %d decimals: %.*s, printf %s\n",
                         static_cast<long long>(value), decimals, lengths[value - block],
                         written[value - block], text);
        }
      }
      theirs += Seconds(start);
    }
    const double n = static_cast<double>(end - first);
    std::printf(
        "%d decimals, %lld values: FormatDegrees %.1f ns each, printf (and compare) %.1f ns each\n",
        decimals, static_cast<long long>(end - first), ours / n * 1e9, theirs / n * 1e9);
  }
  std::printf("%llu mismatches\n", static_cast<unsigned long long>(mismatches));
  return mismatches == 0 ? 0 : 1;
}
