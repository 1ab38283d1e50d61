#pragma once

#include <cstdint>
#include <span>

#include "codec/byte_buffer.h"

// Unpacks fields of 0 to 32 bits, least significant bit first, from a block
// that it reads as little-endian 32-bit words. The block is not owned and
// must outlive the reader. Bytes at or beyond the end of the block are never
// touched; they read as zero bits.
//
// The reader keeps a 64-bit window: the current word in its low half, the
// next word in its high half. Any field of up to 32 bits then lies inside the
// window and costs one shift and mask; when the last bit of the current word
// has been consumed the window moves on by one word and loads the word after.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> source);
  explicit BitReader(const ByteBuffer& source) : BitReader(source.view()) {}

  std::uint32_t ReadBit() { return ReadBits(1); }
  std::uint32_t ReadBits(unsigned n) {  // 0 <= n <= 32
    const std::uint64_t mask = (std::uint64_t{1} << n) - 1u;
    const auto value = static_cast<std::uint32_t>((window_ >> bitsUsed_) & mask);
    const unsigned used = bitsUsed_ + n;
    if (used >= 32) {
      NextWord();
      bitsUsed_ = static_cast<std::uint8_t>(used - 32);
    } else {
      bitsUsed_ = static_cast<std::uint8_t>(used);
    }
    return value;
  }
  std::uint8_t Read8() { return static_cast<std::uint8_t>(ReadBits(8)); }
  std::uint16_t Read16() { return static_cast<std::uint16_t>(ReadBits(16)); }
  std::uint32_t Read32() { return ReadBits(32); }

  // The byte of the current word at which the next field starts (0 to 3).
  unsigned ByteInWord() const { return bitsUsed_ / 8u; }

  std::int32_t wordIndex() const { return wordIndex_; }
  std::uint8_t bitsUsed() const { return bitsUsed_; }
  std::uint32_t currentWord() const { return static_cast<std::uint32_t>(window_); }

 private:
  // Word `index` of the block, its missing bytes zero.
  std::uint32_t LoadWord(std::int64_t index) const;
  void NextWord() {
    ++wordIndex_;
    window_ = (window_ >> 32) | (std::uint64_t{LoadWord(std::int64_t{wordIndex_} + 1)} << 32);
  }

  std::span<const std::uint8_t> source_;
  std::int32_t wordIndex_ = 0;
  std::uint8_t bitsUsed_ = 0;
  std::uint64_t window_ = 0;  // word wordIndex_, then word wordIndex_ + 1
};
