#include "codec/bit_writer.h"

#include <algorithm>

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
  // Byte by byte: each step merges the bits that fall into one byte.
  std::uint32_t position = bitPosition_;
  unsigned remaining = n;
  std::uint64_t bits = value;
  while (remaining > 0) {
    const unsigned shift = position % 8;
    const unsigned take = std::min(8u - shift, remaining);
    const unsigned mask = ((1u << take) - 1u) << shift;
    std::uint8_t& byte = buffer_[position / 8];
    byte =
        static_cast<std::uint8_t>((byte & ~mask) | ((static_cast<unsigned>(bits) << shift) & mask));
    bits >>= take;
    remaining -= take;
    position += take;
  }
  bitPosition_ += n;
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
