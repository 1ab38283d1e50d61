#include "codec/record_extent.h"

namespace {

// Byte position of the first text count: every field before it is a whole
// number of bytes, so the packed stream is the blob's bytes in order.
constexpr std::uint32_t kGroupTextStart = 36;
constexpr std::uint32_t kLabelTextStart = 46;

// Moves `end` past the text whose count stands at `end`; false when the
// blob ends before the count or before its units.
bool SkipText(const std::uint8_t* blob, std::uint32_t length, std::uint32_t& end) {
  if (end >= length)
    return false;
  end += 1 + 2u * blob[end];
  return end <= length;
}

}  // namespace

bool GroupBlobIsWhole(const std::uint8_t* blob, std::uint32_t length) {
  std::uint32_t end = kGroupTextStart;
  return blob != nullptr && SkipText(blob, length, end);
}

bool LabelBlobIsWhole(const std::uint8_t* blob, std::uint32_t length) {
  std::uint32_t end = kLabelTextStart;
  return blob != nullptr && SkipText(blob, length, end) && SkipText(blob, length, end);
}
