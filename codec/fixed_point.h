#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// iGO keeps coordinates as signed 32-bit fixed point, 2^23 units per degree.
inline constexpr double kUnitsPerDegree = 8388608.0;

// Longest text FormatDegrees writes: sign, three digits, point, decimals.
inline constexpr std::size_t kDegreesTextMax = 24;

// Writes fixed / 2^23 in decimal with `decimals` (0 to 8) digits after the
// point, as printf's "%.Nf" would, except that an exact tie rounds away from
// zero (1/512 degree with 8 decimals is 0.00195313). The value is an exact
// binary fraction, so the text is computed from the integer exactly. A
// negative value keeps its "-" even when it rounds to zero. Returns the
// number of characters written to `out` (no terminator).
std::size_t FormatDegrees(std::int32_t fixed, int decimals, char* out);
std::string FormatDegrees(std::int32_t fixed, int decimals);

// A fixed-point value as FormatDegrees writes it with 6 decimals, in
// millionths of a degree (the sign kept apart: -0.000000 gives 0).
std::int64_t FixedToMicrodegrees(std::int32_t fixed);

// Degrees to fixed point, rounded to the nearest unit (a tie away from
// zero): a position typed with up to 6 decimals comes back from
// FormatDegrees(…, 6) as typed. `degrees` must be finite and below 256 in
// magnitude.
std::int32_t DegreesToFixedNearest(double degrees);
