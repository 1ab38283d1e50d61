#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Packs fields of 0 to 32 bits, least significant bit first, into a byte
// buffer. Only the bits written are touched: the other bits of the buffer
// keep what they held.
//
// Before every write of n bits the writer checks for room beyond the last bit
// written: (bitPosition + n) / 8 must be below the capacity.
// - An owning writer (default constructed) then grows its own buffer by 4096
//   bytes and hands the stream out with Detach.
// - A borrowing writer over a caller's buffer never grows it: it refuses the
//   write, leaves the buffer and bitPosition as they are and remembers the
//   overflow (Overflowed). So a buffer of C bytes takes at most C - 1 whole
//   bytes of stream.
class BitWriter {
 public:
  static constexpr std::uint32_t kGrowStep = 4096;

  BitWriter() = default;
  explicit BitWriter(std::span<std::uint8_t> buffer);

  BitWriter(BitWriter&&) = delete;  // buffer_ may point into owned_
  BitWriter& operator=(BitWriter&&) = delete;
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  void WriteBits(std::uint32_t value, unsigned n);  // the low n bits, 0 <= n <= 32
  void Write8(std::uint32_t value) { WriteBits(value & 0xFFu, 8); }
  void Write16(std::uint32_t value) { WriteBits(value & 0xFFFFu, 16); }
  void Write32(std::uint32_t value) { WriteBits(value, 32); }
  // Writes each unit as Write16 would, in one step when the stream is at a
  // byte boundary and all of them fit.
  void Write16Each(std::u16string_view units);

  // Hands out the stream of an owning writer: its bytes up to and including
  // the last one holding a written bit, i.e. bitPosition / 8 bytes for a stream
  // that ends on a byte boundary. The writer is empty afterwards. A borrowing
  // writer returns an empty vector; its stream is in the caller's buffer.
  std::vector<std::uint8_t> Detach();

  std::uint32_t bitPosition() const { return bitPosition_; }
  std::uint32_t capacity() const { return capacity_; }
  bool ownsBuffer() const { return ownsBuffer_; }
  // Set once a borrowing writer refused a write for lack of room.
  bool Overflowed() const { return overflowed_; }

 private:
  std::vector<std::uint8_t> owned_;  // the buffer of an owning writer
  std::uint8_t* buffer_ = nullptr;   // owned_.data() or the caller's buffer
  std::uint32_t capacity_ = 0;
  std::uint32_t bitPosition_ = 0;
  bool ownsBuffer_ = true;
  bool overflowed_ = false;
};
