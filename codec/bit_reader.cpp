#include "codec/bit_reader.h"

#include <cstddef>

BitReader::BitReader(std::span<const std::uint8_t> source) : source_(source) {
  LoadWord();
}

void BitReader::LoadWord() {
  const std::size_t offset = static_cast<std::size_t>(wordIndex_) * 4u;
  currentWord_ = 0;
  for (std::size_t i = 0; i < 4 && offset + i < source_.size(); ++i) {
    currentWord_ |= static_cast<std::uint32_t>(source_[offset + i]) << (8u * i);
  }
}

void BitReader::NextWord() {
  ++wordIndex_;
  bitsUsed_ = 0;
  LoadWord();
}

void BitReader::Advance(unsigned n) {
  const unsigned used = bitsUsed_ + n;
  if (used == 32) {
    NextWord();
  } else {
    bitsUsed_ = static_cast<std::uint8_t>(used);
  }
}

std::uint32_t BitReader::ReadBit() {
  const std::uint32_t bit = (currentWord_ >> bitsUsed_) & 1u;
  Advance(1);
  return bit;
}

std::uint32_t BitReader::ReadBits(unsigned n) {
  if (n > 32u - bitsUsed_) {
    // The field crosses the end of the current word.
    std::uint32_t value = 0;
    for (unsigned i = 0; i < n; ++i) value |= ReadBit() << i;
    return value;
  }
  if (n == 0)
    return 0;
  const std::uint32_t value =
      n == 32 ? currentWord_ : (currentWord_ >> bitsUsed_) & ((std::uint32_t{1} << n) - 1u);
  Advance(n);
  return value;
}

std::uint8_t BitReader::Read8() {
  if (bitsUsed_ >= 24)
    return static_cast<std::uint8_t>(ReadBits(8));
  const auto value = static_cast<std::uint8_t>(currentWord_ >> bitsUsed_);
  bitsUsed_ = static_cast<std::uint8_t>(bitsUsed_ + 8);
  return value;
}

std::uint16_t BitReader::Read16() {
  if (bitsUsed_ >= 16)
    return static_cast<std::uint16_t>(ReadBits(16));
  const auto value = static_cast<std::uint16_t>(currentWord_ >> bitsUsed_);
  bitsUsed_ = static_cast<std::uint8_t>(bitsUsed_ + 16);
  return value;
}

std::uint32_t BitReader::Read32() {
  if (bitsUsed_ != 0)
    return ReadBits(32);
  const std::uint32_t value = currentWord_;
  NextWord();
  return value;
}
