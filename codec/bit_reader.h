#pragma once

#include <cstdint>
#include <span>

#include "codec/byte_buffer.h"

// Unpacks fields of 0 to 32 bits, least significant bit first, from a block
// that it reads as little-endian 32-bit words. The block is not owned and
// must outlive the reader. Bytes at or beyond the end of the block are never
// touched; they read as zero bits.
//
// A field inside the current word costs one shift and mask, a 32-bit field
// that starts a word is that word; only a field that crosses a word boundary
// is taken bit by bit. The reader moves onto the next word (and loads it) as
// soon as the last bit of the current one has been consumed.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> source);
  explicit BitReader(const ByteBuffer& source) : BitReader(source.view()) {}

  std::uint32_t ReadBit();
  std::uint32_t ReadBits(unsigned n);  // 0 <= n <= 32
  std::uint8_t Read8();
  std::uint16_t Read16();
  std::uint32_t Read32();

  // The byte of the current word at which the next field starts (0 to 3).
  unsigned ByteInWord() const { return bitsUsed_ / 8u; }

  std::int32_t wordIndex() const { return wordIndex_; }
  std::uint8_t bitsUsed() const { return bitsUsed_; }
  std::uint32_t currentWord() const { return currentWord_; }

 private:
  void LoadWord();
  void NextWord();
  // Consumes n bits of the current word (n <= 32 - bitsUsed_).
  void Advance(unsigned n);

  std::span<const std::uint8_t> source_;
  std::int32_t wordIndex_ = 0;
  std::uint8_t bitsUsed_ = 0;
  std::uint32_t currentWord_ = 0;
};
