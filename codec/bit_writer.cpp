#include "codec/bit_writer.h"

#include <bit>
#include <cstring>

BitWriter::BitWriter(std::span<std::uint8_t> buffer)
    : buffer_(buffer.data()),
      capacity_(static_cast<std::uint32_t>(buffer.size())),
      ownsBuffer_(false) {}

void BitWriter::WriteBits(std::uint32_t value, unsigned n) {
  if ((static_cast<std::uint64_t>(bitPosition_) + n) / 8 >= capacity_) {
    if (!ownsBuffer_) {
      overflowed_ = true;
      return;
    }
    capacity_ += kGrowStep;
    owned_.resize(capacity_);
    buffer_ = owned_.data();
  }
  // The field and a mask of its bits, shifted to their place in the bytes
  // from byte bitPosition_ / 8 on: at most 5 bytes (7 + 32 bits).
  const unsigned shift = bitPosition_ % 8;
  const std::uint64_t mask = ((std::uint64_t{1} << n) - 1u) << shift;
  const std::uint64_t bits = (std::uint64_t{value} << shift) & mask;
  std::uint8_t* at = buffer_ + bitPosition_ / 8;
  const std::uint32_t room = capacity_ - bitPosition_ / 8;
  if (room >= 8) {
    // One load and one store of the eight bytes, taken least significant
    // byte first.
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
      word = __builtin_bswap64(word);
    word = (word & ~mask) | bits;
    if constexpr (std::endian::native == std::endian::big)
      word = __builtin_bswap64(word);
    std::memcpy(at, &word, sizeof word);
  } else {
    // Near the end of the buffer: only the bytes that hold bits of the field,
    // which the room test above keeps inside the buffer.
    const unsigned touched = (shift + n + 7) / 8;
    for (unsigned i = 0; i < touched; ++i) {
      const auto byteMask = static_cast<std::uint8_t>(mask >> (8 * i));
      at[i] = static_cast<std::uint8_t>((at[i] & ~byteMask) | (bits >> (8 * i)));
    }
  }
  bitPosition_ += n;
}

void BitWriter::Write16Each(std::u16string_view units) {
  const std::uint64_t end = std::uint64_t{bitPosition_} + 16u * units.size();
  if (bitPosition_ % 8 != 0 || end / 8 >= capacity_) {
    for (const char16_t unit : units) Write16(unit);
    return;
  }
  std::uint8_t* at = buffer_ + bitPosition_ / 8;
  for (const char16_t unit : units) {
    *at++ = static_cast<std::uint8_t>(unit & 0xFFu);
    *at++ = static_cast<std::uint8_t>(unit >> 8);
  }
  bitPosition_ = static_cast<std::uint32_t>(end);
}

std::vector<std::uint8_t> BitWriter::Detach() {
  if (!ownsBuffer_)
    return {};
  std::vector<std::uint8_t> stream = std::move(owned_);
  stream.resize((bitPosition_ + 7) / 8);
  owned_.clear();
  buffer_ = nullptr;
  capacity_ = 0;
  bitPosition_ = 0;
  return stream;
}
