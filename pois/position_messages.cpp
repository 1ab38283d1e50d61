/*
 * Builds the one-line reason for a rejected position: the form picks the wording, the status picks
 * the sentence, and a position off the Earth also gets each offending value with its limit.
 */
#include "pois/position_messages.h"

#include <cmath>

#include "pois/storable_text.h"
#include "text/float_text.h"

std::string UnusablePosition(const KmlCoordinates& position, std::string_view text,
                             PositionForm form) {
  const bool kml = form == PositionForm::kKmlCoordinates;
  const std::string what = kml ? "coordinates " + Shown(text) : "position " + std::string(text);
  switch (position.status) {
    // Nothing to explain, so the caller gets an empty string.
    case KmlCoordinates::Status::kOk:
      return {};
    case KmlCoordinates::Status::kNotTwoNumbers:
      return what + (kml ? " do not start with longitude,latitude" : " is not two numbers");
    case KmlCoordinates::Status::kOutOfRange:
      return what + (kml ? " hold" : " holds") +
             " a value that is not finite or not below 256 degrees";
    // Only this status leaves the switch, because its message is pieced together from the values
    // below.
    case KmlCoordinates::Status::kOffTheEarth:
      break;
  }
  const float longitude = position.longitude;
  const float latitude = position.latitude;
  std::string why = what + (kml ? " are" : " is") + " no position on the Earth (";
  if (std::fabs(longitude) > 180.0f)
    why += "longitude " + ShortestText(longitude) + " is beyond \u00B1180";
  // The separator is needed only when both values are out of range.
  if (std::fabs(longitude) > 180.0f && std::fabs(latitude) > 90.0f)
    why += ", ";
  if (std::fabs(latitude) > 90.0f)
    why += "latitude " + ShortestText(latitude) + " is beyond \u00B190";
  why += " degrees)";
  // The limits are tested crosswise: latitude 120 with longitude 50 would fit if exchanged and
  // gets the hint, while longitude 200 with latitude 50 does not.
  if (std::fabs(latitude) <= 180.0f && std::fabs(longitude) <= 90.0f)
    why += kml ? "; longitude and latitude look swapped (KML puts the longitude first)"
               : "; lat and lon look swapped";
  return why;
}
