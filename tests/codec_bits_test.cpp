/*
 * Checks that packed bit fields survive a round trip: the writer puts fields of 0 to 32 bits one
 * after another, lowest bit first, and the reader takes them back through a 32-bit word loaded
 * lowest byte first. Expected bytes are spelled out by hand for small cases, and a seeded random
 * run then feeds the writer's output to two readers that must stay in step. The edges get the
 * closest look: a writer on a borrowed buffer must refuse what does not fit, one with its own
 * buffer must grow, and a reader past the end must give zeros. The block holder and the rounding
 * helper are checked at the end.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "codec/bit_reader.h"
#include "codec/bit_writer.h"
#include "codec/byte_buffer.h"
#include "codec/round_up4.h"
#include "support/test_support.h"

using testsupport::Bytes;
using testsupport::Hex;

namespace {

// A heap block of exactly the given bytes, so that ASan catches any read
// beyond its end.
ByteBuffer ExactBlock(const std::vector<std::uint8_t>& bytes) {
  auto block = std::make_unique<std::uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), block.get());
  return ByteBuffer(std::move(block), static_cast<std::uint32_t>(bytes.size()));
}

// One write: the low `bits` bits of `value`. The width may be 0, which moves nothing, and goes up
// to 32.
struct Field {
  std::uint32_t value;
  unsigned bits;
};

// The writer owns its buffer here, so it grows instead of refusing a field. The result holds whole
// bytes only; a caller that needs the exact bit count must add up the widths itself.
std::vector<std::uint8_t> WriteFields(const std::vector<Field>& fields) {
  BitWriter writer;
  for (const Field& field : fields) writer.WriteBits(field.value, field.bits);
  return writer.Detach();
}

// Width 32 is handled apart because shifting a 32-bit value by 32 is undefined in C++. Mask(3) is
// 8 - 1 = 7, and Mask(0) is 0.
std::uint32_t Mask(unsigned bits) {
  return bits == 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << bits) - 1u;
}

TEST(BitWriterTest, WritesFieldsLsbFirst) {
  struct Case {
    std::vector<Field> fields;
    std::vector<std::uint8_t> bytes;
  };
  // In the second case 5 fills bits 0 to 2 and 0x1F bits 3 to 7: 0x05 + 0xF8 = 0xFD. In the last,
  // 1 + 32 set bits fill four bytes and spill one bit into the fifth.
  const Case cases[] = {
      {{{0x02, 8}, {0x11223344, 32}}, Bytes({0x02, 0x44, 0x33, 0x22, 0x11})},
      {{{5, 3}, {0x1F, 5}}, Bytes({0xFD})},
      {{{0x01, 8}, {0xABCD, 16}}, Bytes({0x01, 0xCD, 0xAB})},
      {{{0x1FF, 8}}, Bytes({0xFF})},  // bits above n are ignored
      {{{1, 1}, {0xFFFFFFFF, 32}, {0, 7}}, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(WriteFields(c.fields)), Hex(c.bytes));
  }
}

TEST(BitWriterTest, TouchesOnlyTheBitsItWrites) {
  // The fill has both set and clear bits, so a write that disturbed its neighbours would show. The
  // writes end inside the third byte, whose top three bits must survive: 0xAA becomes 0xA0.
  std::vector<std::uint8_t> buffer(8, 0xAA);
  BitWriter writer(buffer);
  writer.WriteBits(0, 3);
  writer.WriteBits(0x2, 2);
  writer.Write16(0x0000);
  EXPECT_EQ(writer.bitPosition(), 21u);
  // 0xAA = 10101010: bits 0-2 cleared, bits 3-4 = 10, bits 5-20 cleared.
  EXPECT_EQ(Hex(buffer), "10 00 A0 AA AA AA AA AA");
  EXPECT_FALSE(writer.Overflowed());
  EXPECT_TRUE(writer.Detach().empty());  // a borrowed stream stays in the buffer
}

TEST(BitWriterTest, OwningWriterGrowsInSteps) {
  BitWriter writer;
  EXPECT_TRUE(writer.ownsBuffer());
  EXPECT_EQ(writer.capacity(), 0u);
  writer.WriteBits(0x7, 0);  // still makes the first allocation
  EXPECT_EQ(writer.bitPosition(), 0u);
  EXPECT_EQ(writer.capacity(), 4096u);

  for (std::uint32_t i = 0; i < 4095; ++i) writer.Write8(i);
  EXPECT_EQ(writer.capacity(), 4096u);
  // This byte would fill the block exactly, yet the writer grows, since it wants room beyond the
  // last bit: (4095 * 8 + 8) / 8 is 4096, not below the capacity.
  writer.Write8(0xEE);
  EXPECT_EQ(writer.capacity(), 8192u);

  // The first 4095 bytes were written before the growth, so reading them back proves that they
  // were carried over. Detaching also resets the writer to its unallocated state.
  const std::vector<std::uint8_t> stream = writer.Detach();
  ASSERT_EQ(stream.size(), 4096u);
  for (std::uint32_t i = 0; i < 4095; ++i) ASSERT_EQ(stream[i], i & 0xFF) << i;
  EXPECT_EQ(stream[4095], 0xEE);
  EXPECT_EQ(writer.capacity(), 0u);
  EXPECT_EQ(writer.bitPosition(), 0u);
}

TEST(BitWriterTest, BorrowingWriterRefusesWhatDoesNotFit) {
  // Heap buffer of exactly 4096 bytes: ASan reports any write beyond it.
  std::vector<std::uint8_t> buffer(4096, 0x5A);
  BitWriter writer(buffer);
  EXPECT_FALSE(writer.ownsBuffer());
  for (int i = 0; i < 4095; ++i) writer.Write8(0x11);
  EXPECT_FALSE(writer.Overflowed());
  EXPECT_EQ(writer.bitPosition(), 4095u * 8);

  writer.Write8(0x22);  // (4095 * 8 + 8) / 8 is not below 4096
  EXPECT_TRUE(writer.Overflowed());
  // A refused write is dropped whole: the position stays, and the last byte keeps its fill.
  EXPECT_EQ(writer.bitPosition(), 4095u * 8);
  EXPECT_EQ(writer.capacity(), 4096u);
  EXPECT_EQ(buffer[4094], 0x11);
  EXPECT_EQ(buffer[4095], 0x5A);

  // The test asks for room beyond the last bit: 32 bits at 0 need 5 bytes.
  std::vector<std::uint8_t> four(4, 0);
  BitWriter tight(four);
  tight.Write32(0x12345678);
  EXPECT_TRUE(tight.Overflowed());
  EXPECT_EQ(Hex(four), "00 00 00 00");
}

TEST(BitWriterTest, UnitsInOneStepAsOneByOne) {
  const std::u16string units = u"A\u00E9\U0001F600z";
  struct Case {
    std::size_t capacity;  // 0: an owning writer
    unsigned leadBits;     // written before the units
  };
  // The five units take 10 bytes. After one lead byte they end at byte 11, which fits a capacity
  // of 12 but not 11, so there the last unit is refused. With capacity 6 the third unit is already
  // refused, as 48 / 8 is not below 6. Three lead bits put the units off byte boundaries.
  const Case cases[] = {{0, 0}, {0, 8}, {64, 0}, {64, 8}, {64, 3}, {12, 8}, {11, 8}, {6, 0}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> oneByOne(c.capacity, 0xA5);
    std::vector<std::uint8_t> inOneStep(c.capacity, 0xA5);
    BitWriter first = c.capacity == 0 ? BitWriter() : BitWriter(oneByOne);
    BitWriter second = c.capacity == 0 ? BitWriter() : BitWriter(inOneStep);
    first.WriteBits(0x5, c.leadBits);
    second.WriteBits(0x5, c.leadBits);
    for (const char16_t unit : units) first.Write16(unit);
    second.Write16Each(units);
    EXPECT_EQ(second.bitPosition(), first.bitPosition()) << c.capacity << " " << c.leadBits;
    EXPECT_EQ(second.Overflowed(), first.Overflowed()) << c.capacity << " " << c.leadBits;
    // Detach gives the stream of an owning writer but nothing for a borrowed buffer, so the
    // buffers are compared as well.
    EXPECT_EQ(Hex(second.Detach()), Hex(first.Detach())) << c.capacity << " " << c.leadBits;
    EXPECT_EQ(Hex(inOneStep), Hex(oneByOne)) << c.capacity << " " << c.leadBits;
  }
}

TEST(BitReaderTest, ReadsWorkedExampleAcrossAWord) {
  const ByteBuffer block = ExactBlock(Bytes({0x02, 0x44, 0x33, 0x22, 0x11, 0, 0, 0}));
  BitReader reader(block);
  EXPECT_EQ(reader.currentWord(), 0x22334402u);
  EXPECT_EQ(reader.Read8(), 0x02);
  EXPECT_EQ(reader.bitsUsed(), 8);
  EXPECT_EQ(reader.ByteInWord(), 1u);
  // This read spans two words: the upper 24 bits of the first give 0x223344, and the low byte of
  // the second gives the top 0x11.
  EXPECT_EQ(reader.Read32(), 0x11223344u);
  EXPECT_EQ(reader.wordIndex(), 1);
  EXPECT_EQ(reader.bitsUsed(), 8);
}

TEST(BitReaderTest, Read8AtTopByteMovesOntoNextWord) {
  const ByteBuffer block = ExactBlock(Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  BitReader reader(block);
  EXPECT_EQ(reader.ReadBits(24), 0x030201u);
  EXPECT_EQ(reader.Read8(), 4);
  // The reader steps on as soon as a word is used up, so the position is bit 0 of word 1, not bit
  // 32 of word 0.
  EXPECT_EQ(reader.wordIndex(), 1);
  EXPECT_EQ(reader.bitsUsed(), 0);
  EXPECT_EQ(reader.currentWord(), 0x08070605u);
  EXPECT_EQ(reader.Read16(), 0x0605);
  EXPECT_EQ(reader.Read16(), 0x0807);
  EXPECT_EQ(reader.wordIndex(), 2);
}

TEST(BitReaderTest, NeverReadsBeyondTheBlock) {
  {
    // Two words: afterwards the reader stands on word 2, beyond the block.
    const ByteBuffer block = ExactBlock(Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    BitReader reader(block);
    EXPECT_EQ(reader.Read32(), 0x04030201u);
    EXPECT_EQ(reader.Read32(), 0x08070605u);
    EXPECT_EQ(reader.wordIndex(), 2);
    EXPECT_EQ(reader.currentWord(), 0u);
  }
  {
    // A word partly beyond the end: the missing bytes count as zero.
    const ByteBuffer block = ExactBlock(Bytes({1, 2, 3, 4, 0xFF, 0xEE}));
    BitReader reader(block);
    EXPECT_EQ(reader.Read32(), 0x04030201u);
    EXPECT_EQ(reader.Read32(), 0x0000EEFFu);
    EXPECT_EQ(reader.Read32(), 0u);
  }
  {
    // This block has no bytes but a non-null pointer; the default span further down has a null
    // one.
    const ByteBuffer empty = ExactBlock({});
    BitReader reader(empty);
    EXPECT_EQ(reader.ReadBit(), 0u);
    EXPECT_EQ(reader.ReadBits(31), 0u);
    EXPECT_EQ(reader.Read32(), 0u);
    EXPECT_EQ(reader.Read8(), 0);
  }
  {
    BitReader reader(std::span<const std::uint8_t>{});
    EXPECT_EQ(reader.Read32(), 0u);
  }
}

// Every path (fast or bit by bit) must give what reading single bits gives,
// and the writer must produce bytes the reader takes back unchanged.
TEST(BitReaderTest, AllPathsAgreeWithSingleBits) {
  // The fixed seed and the plain modulo give the same fields on each run, so a failing round can
  // be repeated.
  std::mt19937 random(20261215);
  for (int round = 0; round < 200; ++round) {
    std::vector<Field> fields;
    unsigned totalBits = 0;
    while (totalBits < 400) {
      static const unsigned kWidths[] = {0, 1, 3, 7, 8, 8, 13, 16, 16, 24, 31, 32, 32};
      const unsigned bits = kWidths[random() % std::size(kWidths)];
      // The value is cut to its width, because the reader can only give back the bits that were
      // written.
      fields.push_back({static_cast<std::uint32_t>(random()) & Mask(bits), bits});
      totalBits += bits;
    }
    const std::vector<std::uint8_t> stream = WriteFields(fields);
    ASSERT_EQ(stream.size(), (totalBits + 7) / 8);

    const ByteBuffer block = ExactBlock(stream);
    BitReader reader(block);
    BitReader single(block);
    for (const Field& field : fields) {
      std::uint32_t expected = 0;
      for (unsigned i = 0; i < field.bits; ++i) expected |= single.ReadBit() << i;
      ASSERT_EQ(expected, field.value);
      std::uint32_t got = 0;
      switch (field.bits) {
        case 8:
          got = reader.Read8();
          break;
        case 16:
          got = reader.Read16();
          break;
        case 32:
          got = reader.Read32();
          break;
        default:
          got = reader.ReadBits(field.bits);
          break;
      }
      ASSERT_EQ(got, field.value) << "round " << round << ", " << field.bits << " bits";
      // Equal values are not enough: a path that left the position wrong would spoil the next
      // field, so both readers must also stand on the same bit.
      ASSERT_EQ(reader.wordIndex(), single.wordIndex());
      ASSERT_EQ(reader.bitsUsed(), single.bitsUsed());
    }
  }
}

TEST(ByteBufferTest, ReleaseHandsTheBlockBack) {
  ByteBuffer buffer = ExactBlock(Bytes({9, 8, 7}));
  ASSERT_NE(buffer.data(), nullptr);
  EXPECT_EQ(buffer.size(), 3u);
  // The address is noted first to show that the same block is handed over, not a copy. The buffer
  // is then empty, with no stale size left.
  const std::uint8_t* before = buffer.data();
  std::unique_ptr<std::uint8_t[]> block = buffer.Release();
  EXPECT_EQ(block.get(), before);
  EXPECT_EQ(block[2], 7);
  EXPECT_EQ(buffer.data(), nullptr);
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_EQ(ByteBuffer().data(), nullptr);
}

TEST(RoundUp4Test, RoundsToMultiplesOfFour) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {0, 0}, {1, 4}, {4, 4}, {5, 8}, {37, 40}, {43, 44}, {48, 48}, {1067, 1068}};
  for (const auto& [count, rounded] : cases) EXPECT_EQ(RoundUp4(count), rounded) << count;
  // This also requires the function to work in constant expressions; otherwise the test does not
  // compile.
  static_assert(RoundUp4(547) == 548);
}

}  // namespace
