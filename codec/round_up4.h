#pragma once

#include <cstdint>

// The smallest multiple of 4 that is not below `count` (count >= 0): the
// stored length of a record whose packed fields take `count` bytes.
constexpr std::int32_t RoundUp4(std::int32_t count) {
  const std::int32_t cleared = count & ~std::int32_t{3};
  return cleared == count ? count : cleared + 4;
}
