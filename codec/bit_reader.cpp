/*
 * Supplies the reader's window with words: the constructor loads words 0 and 1, so that the first
 * ReadBits finds its field ready.
 */
#include "codec/bit_reader.h"

#include <cstddef>

BitReader::BitReader(std::span<const std::uint8_t> source) : source_(source) {
  window_ = LoadWord(0) | (std::uint64_t{LoadWord(1)} << 32);
}

std::uint32_t BitReader::LoadWord(std::int64_t index) const {
  const auto offset = static_cast<std::size_t>(index) * 4u;
  const std::size_t size = source_.size();
  if (offset >= size)
    return 0;
  const std::uint8_t* bytes = source_.data() + offset;
  if (size - offset >= 4) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
  }
  // The block ends inside this word: of 6 bytes, word 1 holds bytes 4 and 5 in its low half.
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < size - offset; ++i) word |= std::uint32_t{bytes[i]} << (8u * i);
  return word;
}
