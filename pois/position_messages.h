#pragma once

#include <string>
#include <string_view>

#include "pois/coordinates.h"

// How a position was written in the file read.
enum class PositionForm {
  kKmlCoordinates,  // a KML "coordinates" text: longitude,latitude[,altitude]
  kGpxAttributes,   // the "lat" and "lon" attributes of a GPX waypoint
};

// Why a position that was not read (a status other than kOk) cannot be
// imported, for a message: `text` is the coordinates text, or the
// attributes as `lat="..." lon="..."`. Says when the two values look swapped.
std::string UnusablePosition(const KmlCoordinates& position, std::string_view text,
                             PositionForm form);
