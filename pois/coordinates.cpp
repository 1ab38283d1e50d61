#include "pois/coordinates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "codec/fixed_point.h"
#include "text/float_text.h"

namespace {

// 256 degrees and more have no signed 32-bit fixed-point form.
bool InRange(float degrees) {
  return std::isfinite(degrees) && std::fabs(degrees) < 256.0f;
}

// White space as scanf skips it in the C locale (isspace): the coordinates
// are read as "%f" reads them.
constexpr bool IsScanfSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c, bool hex) {
  return (c >= '0' && c <= '9') || (hex && Lower(c) >= 'a' && Lower(c) <= 'f');
}

// How many bytes at `at` match `word` without regard to case.
std::size_t MatchingBytes(const char* at, const char* end, std::string_view word) {
  std::size_t n = 0;
  while (n < word.size() && at + n < end && Lower(at[n]) == word[n]) ++n;
  return n;
}

// A number as read: in single precision, which the checks of a position
// take, and in double precision, from which its fixed point is rounded.
struct Number {
  float single = 0;
  double precise = 0;
};

// One number as scanf's "%f" reads it in the C locale: white space, an
// optional sign, then a decimal or "0x" hexadecimal number whose exponent
// marker may stand without digits (it is then taken and ignored), "inf",
// "infinity" or "nan" (a "(chars)" behind it is not taken). Returns the byte
// behind the number, or null when there is none: also for a text that breaks
// off where scanf gives up ("0x", "infin"). A value too large for a float
// reads as infinity, one too small as zero or a subnormal.
const char* ReadFloat(const char* at, const char* end, Number& value) {
  while (at < end && IsScanfSpace(*at)) ++at;
  bool negative = false;
  if (at < end && (*at == '+' || *at == '-')) {
    negative = *at == '-';
    ++at;
  }
  const auto sign = [negative](auto v) { return negative ? -v : v; };

  if (const std::size_t inf = MatchingBytes(at, end, "infinity"); inf >= 3) {
    if (inf != 3 && inf != 8)
      return nullptr;
    value = {sign(std::numeric_limits<float>::infinity()),
             sign(std::numeric_limits<double>::infinity())};
    return at + inf;
  }
  if (MatchingBytes(at, end, "nan") == 3) {
    value = {sign(std::numeric_limits<float>::quiet_NaN()),
             sign(std::numeric_limits<double>::quiet_NaN())};
    return at + 3;
  }

  const bool hex = end - at >= 2 && at[0] == '0' && Lower(at[1]) == 'x';
  const char* const mantissa = hex ? at + 2 : at;
  const char* cursor = mantissa;
  std::size_t digits = 0;
  while (cursor < end && IsDigit(*cursor, hex)) ++cursor, ++digits;
  bool point = false;
  if (cursor < end && *cursor == '.') {
    point = true;
    ++cursor;
    while (cursor < end && IsDigit(*cursor, hex)) ++cursor, ++digits;
  }
  if (digits == 0) {
    if (!hex || !point)
      return nullptr;
    value = {sign(0.0f), sign(0.0)};  // "0x." alone is zero
    return cursor;
  }
  const char* numberEnd = cursor;
  if (cursor < end && Lower(*cursor) == (hex ? 'p' : 'e')) {
    ++cursor;
    if (cursor < end && (*cursor == '+' || *cursor == '-'))
      ++cursor;
    const char* exponent = cursor;
    while (cursor < end && IsDigit(*cursor, false)) ++cursor;
    if (cursor != exponent)
      numberEnd = cursor;
  }
  value = {sign(FloatOfText(mantissa, numberEnd, hex)),
           sign(DoubleOfText(mantissa, numberEnd, hex))};
  return cursor;
}

// A decimal number as ReadFloat reads it, rounded to 6 decimals with a tie
// away from zero, in millionths. Returns the byte behind the number, or null
// for any other form (hexadecimal, infinity, NaN) and for values far beyond
// any coordinate.
const char* ReadMicro(const char* at, const char* end, std::int64_t& micro) {
  while (at < end && IsScanfSpace(*at)) ++at;
  bool negative = false;
  if (at < end && (*at == '+' || *at == '-')) {
    negative = *at == '-';
    ++at;
  }
  if (end - at >= 2 && at[0] == '0' && Lower(at[1]) == 'x')
    return nullptr;
  std::string digits;
  long long integerDigits = 0;
  while (at < end && IsDigit(*at, false)) {
    if (!(digits.empty() && *at == '0'))  // leading zeros count for nothing
      digits += *at, ++integerDigits;
    ++at;
  }
  if (at < end && *at == '.') {
    ++at;
    while (at < end && IsDigit(*at, false)) {
      if (digits.empty() && *at == '0')
        --integerDigits;  // 0.00x: the point stands further left
      else
        digits += *at;
      ++at;
    }
  }
  long long exponent = 0;
  if (at < end && Lower(*at) == 'e') {
    const char* marker = at + 1;
    bool minus = false;
    if (marker < end && (*marker == '+' || *marker == '-'))
      minus = *marker++ == '-';
    const char* digit = marker;
    while (digit < end && IsDigit(*digit, false)) {
      exponent = std::min(exponent * 10 + (*digit - '0'), 100000LL);
      ++digit;
    }
    at = digit;
    if (minus)
      exponent = -exponent;
  }
  // The digits before the sixth decimal, then the one that rounds.
  const long long kept = integerDigits + exponent + 6;
  if (kept > 18)
    return nullptr;
  std::int64_t value = 0;
  for (long long i = 0; i < kept; ++i)
    value = value * 10 + (i < static_cast<long long>(digits.size()) ? digits[i] - '0' : 0);
  if (kept >= 0 && kept < static_cast<long long>(digits.size()) && digits[kept] >= '5')
    ++value;
  micro = negative ? -value : value;
  return at;
}

// The two numbers in millionths, when both are decimal.
bool ReadTwoMicros(std::string_view text, std::int64_t& longitude, std::int64_t& latitude) {
  const char* end = text.data() + text.size();
  const char* at = ReadMicro(text.data(), end, longitude);
  if (at == nullptr || at == end || *at != ',')
    return false;
  return ReadMicro(at + 1, end, latitude) != nullptr;
}

// A text that is one number and nothing else but white space around it.
bool ReadOneNumber(std::string_view text, Number& value) {
  const char* end = text.data() + text.size();
  const char* at = ReadFloat(text.data(), end, value);
  if (at == nullptr)
    return false;
  while (at < end && IsScanfSpace(*at)) ++at;
  return at == end;
}

bool ReadTwoNumbers(std::string_view text, Number& longitude, Number& latitude) {
  const char* end = text.data() + text.size();
  const char* at = ReadFloat(text.data(), end, longitude);
  if (at == nullptr || at == end || *at != ',')
    return false;
  return ReadFloat(at + 1, end, latitude) != nullptr;
}

// The checks of two numbers read, and their fixed-point form: the checks
// take the numbers in single precision, the fixed point is the nearest unit
// to the number in double precision, so that a position written with up to
// 6 decimals is written back as it stands.
KmlCoordinates Checked(const Number& longitude, const Number& latitude) {
  KmlCoordinates result;
  result.longitude = longitude.single;
  result.latitude = latitude.single;
  if (!InRange(result.longitude) || !InRange(result.latitude)) {
    result.status = KmlCoordinates::Status::kOutOfRange;
    return result;
  }
  if (std::fabs(result.longitude) > 180.0f || std::fabs(result.latitude) > 90.0f) {
    result.status = KmlCoordinates::Status::kOffTheEarth;
    return result;
  }
  result.status = KmlCoordinates::Status::kOk;
  result.fixedLongitude = DegreesToFixedNearest(longitude.precise);
  result.fixedLatitude = DegreesToFixedNearest(latitude.precise);
  return result;
}

}  // namespace

KmlCoordinates ReadKmlCoordinates(const char* text) {
  return ReadKmlCoordinates(std::string_view(text));
}

KmlCoordinates ReadKmlCoordinates(std::string_view text) {
  Number longitude;
  Number latitude;
  if (!ReadTwoNumbers(text, longitude, latitude))
    return {};
  KmlCoordinates result = Checked(longitude, latitude);
  if (result.status == KmlCoordinates::Status::kOk)
    result.decimal = ReadTwoMicros(text, result.microLongitude, result.microLatitude);
  return result;
}

KmlCoordinates ReadLatLon(std::string_view latitude, std::string_view longitude) {
  Number latitudeNumber;
  Number longitudeNumber;
  if (!ReadOneNumber(latitude, latitudeNumber) || !ReadOneNumber(longitude, longitudeNumber))
    return {};
  KmlCoordinates result = Checked(longitudeNumber, latitudeNumber);
  if (result.status == KmlCoordinates::Status::kOk)
    result.decimal = ReadMicro(longitude.data(), longitude.data() + longitude.size(),
                               result.microLongitude) != nullptr &&
                     ReadMicro(latitude.data(), latitude.data() + latitude.size(),
                               result.microLatitude) != nullptr;
  return result;
}
