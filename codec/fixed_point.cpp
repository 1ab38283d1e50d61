#include "codec/fixed_point.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// "00" to "99": the fraction is written two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The digits of `Decimals` decimals, with the power of ten a constant so that
// the divisions by it become multiplications.
template <int Decimals>
std::size_t Format(std::int32_t fixed, char* out) {
  constexpr std::uint64_t kPower = [] {
    std::uint64_t power = 1;
    for (int i = 0; i < Decimals; ++i) power *= 10;
    return power;
  }();
  const std::uint64_t magnitude =
      fixed < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(fixed))
                : static_cast<std::uint64_t>(fixed);
  // magnitude * 10^8 < 2^31 * 2^27, so the product fits; adding half a unit
  // before the shift rounds a tie up in magnitude.
  const std::uint64_t rounded = (magnitude * kPower + (std::uint64_t{1} << 22)) >> 23;

  char* cursor = out;
  if (fixed < 0)
    *cursor++ = '-';
  cursor = std::to_chars(cursor, out + kDegreesTextMax, rounded / kPower).ptr;
  if constexpr (Decimals > 0) {
    *cursor++ = '.';
    // Below 10^8: 32 bits hold it.
    auto fraction = static_cast<std::uint32_t>(rounded % kPower);
    int digits = Decimals;
    for (; digits >= 2; digits -= 2) {
      std::memcpy(cursor + digits - 2, kDigitPairs + 2 * (fraction % 100), 2);
      fraction /= 100;
    }
    if (digits == 1)
      cursor[0] = static_cast<char>('0' + fraction);
    cursor += Decimals;
  }
  return static_cast<std::size_t>(cursor - out);
}

}  // namespace

std::size_t FormatDegrees(std::int32_t fixed, int decimals, char* out) {
  switch (decimals) {
    case 0:
      return Format<0>(fixed, out);
    case 1:
      return Format<1>(fixed, out);
    case 2:
      return Format<2>(fixed, out);
    case 3:
      return Format<3>(fixed, out);
    case 4:
      return Format<4>(fixed, out);
    case 5:
      return Format<5>(fixed, out);
    case 6:
      return Format<6>(fixed, out);
    case 7:
      return Format<7>(fixed, out);
    default:
      return Format<8>(fixed, out);
  }
}

std::string FormatDegrees(std::int32_t fixed, int decimals) {
  char text[kDegreesTextMax];
  return std::string(text, FormatDegrees(fixed, decimals, text));
}

std::int64_t FixedToMicrodegrees(std::int32_t fixed) {
  const std::int64_t magnitude = fixed < 0 ? -static_cast<std::int64_t>(fixed) : fixed;
  const std::int64_t rounded = (magnitude * 1000000 + (std::int64_t{1} << 22)) >> 23;
  return fixed < 0 ? -rounded : rounded;
}

std::int32_t DegreesToFixedNearest(double degrees) {
  // Multiplying by 2^23 is exact in double precision; only the rounding to
  // a whole unit loses anything.
  return static_cast<std::int32_t>(std::llround(degrees * kUnitsPerDegree));
}
