#pragma once

#include <cstdint>

// The random value of a new group or POI: a value from 0 to 32767, the range
// that the device's own records hold, whatever the range of rand() on this
// platform. Drawn from rand(), so srand() seeds it.
std::uint32_t DrawRandomValue();
