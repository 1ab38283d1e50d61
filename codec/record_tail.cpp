/*
 * Closes a packed record by storing its padded length over the placeholder at the front.
 */
#include "codec/record_tail.h"

#include "codec/round_up4.h"

std::int32_t FinishRecord(const BitWriter& writer, std::uint8_t* buffer, std::uint32_t capacity) {
  if (writer.Overflowed())
    return 0;
  // 37 packed bytes give 40; the padding bytes keep what the buffer held.
  const std::int32_t length = RoundUp4(static_cast<std::int32_t>(writer.bitPosition() / 8));
  if (length < 4 || static_cast<std::uint32_t>(length) > capacity)
    return 0;
  const auto value = static_cast<std::uint32_t>(length);
  for (unsigned i = 0; i < 4; ++i) buffer[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return length;
}
