/*
 * Reading goes through std::from_chars where <charconv> handles floating point, with the C library
 * stepping in for results out of range; elsewhere the Portable functions do all the work. Writing
 * splits the same way: std::to_chars, or a search with printf for the fewest digits, which are
 * then laid out as fixed or scientific. No state is shared, but the C library calls count on the C
 * locale's decimal point.
 */
#include "text/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>

// libstdc++ announces floating-point <charconv> with this macro; libc++ 13
// (emscripten's) has none.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define IGOCONV_FLOAT_CHARCONV 1
#endif

namespace {

template <typename Number>
Number CLibraryValue(const char* from, const char* to, bool hex) {
  // strtof and strtod need a terminating zero, which the range lacks, and the "0x" that from_chars
  // does not accept.
  const std::string text = (hex ? "0x" : "") + std::string(from, to);
  // A float is read by strtof directly, as narrowing strtod's double would round twice.
  if constexpr (std::is_same_v<Number, float>)
    return std::strtof(text.c_str(), nullptr);
  else
    return std::strtod(text.c_str(), nullptr);
}

#ifdef IGOCONV_FLOAT_CHARCONV
template <typename Number>
Number CharconvValue(const char* from, const char* to, bool hex) {
  // from_chars leaves this untouched when the result is out of range, so without the fallback a
  // float would be 0 for 1e99 as well as for 1e-99.
  Number value = 0;
  const auto read =
      std::from_chars(from, to, value, hex ? std::chars_format::hex : std::chars_format::general);
  // Overflow or underflow: the value the C library gives for it.
  return read.ec == std::errc::result_out_of_range ? CLibraryValue<Number>(from, to, hex) : value;
}
#endif

}  // namespace

float PortableFloatOfText(const char* from, const char* to, bool hex) {
  return CLibraryValue<float>(from, to, hex);
}

double PortableDoubleOfText(const char* from, const char* to, bool hex) {
  return CLibraryValue<double>(from, to, hex);
}

std::string PortableShortestText(float value) {
  if (std::isnan(value))
    return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value))
    return value < 0 ? "-inf" : "inf";
  // signbit also sees the sign of negative zero, which gives "-0"; a comparison with 0 would lose
  // it.
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0)
    return sign + "0";
  // The fewest significant digits that read back as the value: printf
  // rounds to the nearest text of each length.
  char text[64];
  int precision = 1;
  // Nine significant digits identify every float, so that length needs no test.
  for (; precision < 9; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision - 1, static_cast<double>(std::fabs(value)));
    if (std::strtof(text, nullptr) == std::fabs(value))
      break;
  }
  // When the loop runs out, text still holds the eight-digit try, so it is printed again.
  std::snprintf(text, sizeof text, "%.*e", precision - 1, static_cast<double>(std::fabs(value)));
  std::string digits(1, text[0]);
  const char* cursor = text + 1;
  if (*cursor == '.')
    for (++cursor; *cursor != 'e'; ++cursor) digits += *cursor;
  const int exponent = std::atoi(cursor + 1);
  const int count = static_cast<int>(digits.size());

  // Scientific: d[.ddd]e±XX, at least two exponent digits.
  char scientificExponent[16];
  std::snprintf(scientificExponent, sizeof scientificExponent, "e%c%02d", exponent < 0 ? '-' : '+',
                std::abs(exponent));
  std::string scientific = digits.substr(0, 1);
  if (count > 1)
    scientific += "." + digits.substr(1);
  scientific += scientificExponent;

  std::string fixed;
  if (exponent >= count - 1) {
    // A whole number: its exact value, as <charconv> writes it.
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(std::fabs(value)));
    fixed = text;
  } else if (exponent >= 0) {
    // 1.5 has digits "15" and exponent 0, so the point goes after the first digit.
    fixed = digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  } else {
    // 0.0015 has digits "15" and exponent -3, so two zeros follow the point.
    fixed = "0." + std::string(-exponent - 1, '0') + digits;
  }
  // The length of the shortest fixed form decides, not that of the exact
  // whole number.
  const std::size_t fixedLength =
      exponent >= count - 1 ? static_cast<std::size_t>(exponent) + 1 : fixed.size();
  // 0.001 takes five characters, as does 1e-03, so it stays fixed; 100000 takes six against five
  // and becomes 1e+05.
  return sign + (fixedLength <= scientific.size() ? fixed : scientific);
}

#ifdef IGOCONV_FLOAT_CHARCONV

float FloatOfText(const char* from, const char* to, bool hex) {
  return CharconvValue<float>(from, to, hex);
}

double DoubleOfText(const char* from, const char* to, bool hex) {
  return CharconvValue<double>(from, to, hex);
}

std::string ShortestText(float value) {
  char text[32];
  // to_chars writes no terminating zero, so the end comes from written.ptr.
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

#else

float FloatOfText(const char* from, const char* to, bool hex) {
  return PortableFloatOfText(from, to, hex);
}

double DoubleOfText(const char* from, const char* to, bool hex) {
  return PortableDoubleOfText(from, to, hex);
}

std::string ShortestText(float value) {
  return PortableShortestText(value);
}

#endif
