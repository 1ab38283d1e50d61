#pragma once

#include <string>

// Floating-point numbers and their text in the C locale, alike on every
// system. Where the C++ library converts floating point (<charconv>), it
// does; elsewhere (the web build's library) the C library does, through the
// portable forms below, which give the same values and texts and are
// compiled everywhere so that the tests hold them to <charconv>'s results.

// The value of a number text [from, to) of a complete form: decimal digits
// with an optional point and exponent, or with `hex` hexadecimal digits
// (without "0x") with an optional point and binary exponent. No sign, no
// white space. Rounded to nearest; a value beyond the type's range is
// infinity, one below it zero or a subnormal, as strtof and strtod give them.
float FloatOfText(const char* from, const char* to, bool hex);
double DoubleOfText(const char* from, const char* to, bool hex);

// The shortest text that reads back as `value` (std::to_chars without a
// format): fixed or scientific, whichever is shorter, fixed on a tie.
std::string ShortestText(float value);

// The same through the C library, whatever the C++ library can do.
float PortableFloatOfText(const char* from, const char* to, bool hex);
double PortableDoubleOfText(const char* from, const char* to, bool hex);
std::string PortableShortestText(float value);
