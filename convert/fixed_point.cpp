/*
 * Turns signed fixed-point degrees, 2^23 units to the degree, into decimal text or whole
 * microdegrees. Both conversions scale the magnitude in 64 bits, round half away from zero and put
 * the sign back, so a value and its negative give mirrored results.
 */
#include "convert/fixed_point.h"

#include <charconv>
#include <cstring>

namespace {

// "00" to "99": the fraction is written two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

// `decimals` must be 0 to 8, the span of kPowers, and `out` needs room for kDegreesTextMax chars.
// The length is returned and no terminating null is written.
std::size_t FormatDegrees(std::int32_t fixed, int decimals, char* out) {
  static constexpr std::uint64_t kPowers[] = {1,      10,      100,      1000,     10000,
                                              100000, 1000000, 10000000, 100000000};
  const std::uint64_t power = kPowers[decimals];
  // Widening before the minus keeps the smallest 32-bit value from overflowing.
  const std::uint64_t magnitude =
      fixed < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(fixed))
                : static_cast<std::uint64_t>(fixed);
  // magnitude * 10^8 < 2^31 * 2^27, so the product fits; adding half a unit
  // before the shift rounds a tie up in magnitude.
  const std::uint64_t rounded = (magnitude * power + (std::uint64_t{1} << 22)) >> 23;

  char* cursor = out;
  if (fixed < 0)
    *cursor++ = '-';
  cursor = std::to_chars(cursor, out + kDegreesTextMax, rounded / power).ptr;
  if (decimals > 0) {
    *cursor++ = '.';
    // Below 10^8: 32 bits hold it.
    auto fraction = static_cast<std::uint32_t>(rounded % power);
    int digits = decimals;
    // Pairs are filled from the right so that leading zeros survive: with 3 decimals, a fraction
    // of 45 puts "45" in the last two places and then "0" in the first.
    for (; digits >= 2; digits -= 2) {
      std::memcpy(cursor + digits - 2, kDigitPairs + 2 * (fraction % 100), 2);
      fraction /= 100;
    }
    if (digits == 1)
      cursor[0] = static_cast<char>('0' + fraction);
    cursor += decimals;
  }
  return static_cast<std::size_t>(cursor - out);
}

std::string FormatDegrees(std::int32_t fixed, int decimals) {
  char text[kDegreesTextMax];
  return std::string(text, FormatDegrees(fixed, decimals, text));
}

std::int64_t FixedToMicrodegrees(std::int32_t fixed) {
  const std::int64_t magnitude = fixed < 0 ? -static_cast<std::int64_t>(fixed) : fixed;
  // A tie goes up in magnitude: 65536 is 7812.5 microdegrees and gives 7813, and -65536 gives
  // -7813.
  const std::int64_t rounded = (magnitude * 1000000 + (std::int64_t{1} << 22)) >> 23;
  return fixed < 0 ? -rounded : rounded;
}
