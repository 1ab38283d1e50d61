#pragma once

#include <cstdint>

// Whether a DATA blob holds every field of its record: the fixed fields, each
// text count and all the units it announces. A blob that ends earlier still
// reads (the missing bits as zero), but what it gives is not what was stored.
bool GroupBlobIsWhole(const std::uint8_t* blob, std::uint32_t length);
bool LabelBlobIsWhole(const std::uint8_t* blob, std::uint32_t length);
