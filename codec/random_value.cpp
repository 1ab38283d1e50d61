#include "codec/random_value.h"

#include <cstdlib>

namespace {

constexpr unsigned long kValues = 32768;

}  // namespace

std::uint32_t DrawRandomValue() {
  // rand() gives 0 .. RAND_MAX, and RAND_MAX + 1 is a power of two of at
  // least 32768 on every platform that builds this program: its top 15 bits
  // are the value (the whole of it where RAND_MAX is 32767).
  static_assert(
      ((static_cast<unsigned long>(RAND_MAX) + 1) & static_cast<unsigned long>(RAND_MAX)) == 0 &&
          static_cast<unsigned long>(RAND_MAX) + 1 >= kValues,
      "RAND_MAX + 1 must be a power of two of at least 32768");
  constexpr unsigned long kStep = (static_cast<unsigned long>(RAND_MAX) + 1) / kValues;
  return static_cast<std::uint32_t>(static_cast<unsigned long>(std::rand()) / kStep);
}
