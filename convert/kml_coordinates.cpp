/*
 * Reads a "longitude,latitude" pair from text and converts it to fixed point once both values are
 * known to be in range.
 */
#include "convert/kml_coordinates.h"

#include <cmath>
#include <cstdio>

#include "convert/fixed_point.h"

namespace {

// 256 degrees and more have no signed 32-bit fixed-point form.
bool InRange(float degrees) {
  return std::isfinite(degrees) && std::fabs(degrees) < 256.0f;
}

}  // namespace

std::int32_t DegreesToFixed(float degrees) {
  // The cast truncates toward zero and is undefined for a result outside 32 bits, hence the range
  // check in ReadKmlCoordinates before this call.
  return static_cast<std::int32_t>(static_cast<double>(degrees) * kUnitsPerDegree);
}

KmlCoordinates ReadKmlCoordinates(const char* text) {
  KmlCoordinates result;
  // Text after the second number, such as an altitude, is ignored; with fewer than two numbers the
  // status keeps its initial value.
  if (std::sscanf(text, "%f,%f", &result.longitude, &result.latitude) != 2)
    return result;
  if (!InRange(result.longitude) || !InRange(result.latitude)) {
    result.status = KmlCoordinates::Status::kOutOfRange;
    return result;
  }
  result.status = KmlCoordinates::Status::kOk;
  result.fixedLongitude = DegreesToFixed(result.longitude);
  result.fixedLatitude = DegreesToFixed(result.latitude);
  return result;
}
