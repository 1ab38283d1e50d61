#pragma once

#include <cstdint>
#include <string_view>

// The position of a placemark, read from the text of its "coordinates"
// element: longitude and latitude as two numbers in the form "%f,%f" (white
// space before each number is skipped, the comma follows the first number
// directly, whatever follows the second is ignored). The forms accepted are
// those of scanf's "%f" in the C locale, hexadecimal numbers, infinities and
// NaNs included. The checks take each number as scanf would read it into
// single precision; its fixed point is the nearest unit to its value in
// double precision (never through single precision), so that a position
// written with up to 6 decimals is written back by mode d as it stands.
struct KmlCoordinates {
  enum class Status {
    kOk,
    kNotTwoNumbers,  // the text does not start with two numbers in that form
    kOutOfRange,     // a number is not finite or is 256 degrees or more in magnitude
    kOffTheEarth,    // the longitude is beyond ±180 or the latitude beyond ±90 degrees
  };
  Status status = Status::kNotTwoNumbers;
  float longitude = 0;  // the numbers as read (valid from kOutOfRange on)
  float latitude = 0;
  std::int32_t fixedLongitude = 0;  // valid with kOk
  std::int32_t fixedLatitude = 0;
  // With kOk and two numbers in decimal form (not hexadecimal): their values
  // rounded to 6 decimals (a tie away from zero), in millionths of a degree,
  // exactly as written, without passing through single precision.
  bool decimal = false;
  std::int64_t microLongitude = 0;
  std::int64_t microLatitude = 0;
};

KmlCoordinates ReadKmlCoordinates(const char* text);
KmlCoordinates ReadKmlCoordinates(std::string_view text);

// The position of a GPX waypoint from its "lat" and "lon" attributes: each
// one number of the form above and nothing else but white space around it
// (kNotTwoNumbers otherwise), with the same checks.
KmlCoordinates ReadLatLon(std::string_view latitude, std::string_view longitude);
