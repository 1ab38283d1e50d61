#pragma once

#include <cstdint>
#include <vector>

// One selected row without its DATA column.
struct RowHeader {
  std::int32_t id = -1;
  std::int32_t f1 = 0;
  std::int32_t f2 = 0;
  std::vector<std::uint8_t> hdr;  // copy of HDR; empty for NULL and for an empty blob

  std::int32_t hdrSize() const { return static_cast<std::int32_t>(hdr.size()); }
};
