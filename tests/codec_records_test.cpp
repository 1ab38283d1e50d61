#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "support/test_support.h"

using testsupport::Bytes;
using testsupport::Hex;

namespace {

using Text = std::optional<std::u16string>;

constexpr std::uint32_t kSaverBuffer = 4096;

// Packs a record into a 4096-byte buffer filled with `fill` and returns the
// stored blob (the first `length` bytes), checking that the blob starts with
// its own length.
template <typename Record>
std::vector<std::uint8_t> Pack(const Record& record, std::uint8_t fill = 0) {
  std::vector<std::uint8_t> buffer(kSaverBuffer, fill);
  const std::int32_t length = record.WriteData(buffer.data(), kSaverBuffer);
  EXPECT_GT(length, 0);
  EXPECT_EQ(length % 4, 0);
  const std::uint32_t stored = buffer[0] | buffer[1] << 8 | buffer[2] << 16 | buffer[3] << 24;
  EXPECT_EQ(stored, static_cast<std::uint32_t>(length));
  buffer.resize(static_cast<std::size_t>(std::max(length, 0)));
  return buffer;
}

// Reads a record from a heap block of exactly the blob's size, so that ASan
// reports any read beyond it.
template <typename Record>
Record Unpack(const std::vector<std::uint8_t>& blob, std::int32_t* recordLength = nullptr) {
  auto block = std::make_unique<std::uint8_t[]>(blob.size());
  std::copy(blob.begin(), blob.end(), block.get());
  Record record;
  const std::int32_t length = record.ReadData(block.get(), static_cast<std::uint32_t>(blob.size()));
  if (recordLength)
    *recordLength = length;
  return record;
}

std::vector<std::uint8_t> Cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::u16string Units(std::size_t count, char16_t unit = u'x') {
  return std::u16string(count, unit);
}

PoiGroup ExampleGroup() {
  PoiGroup group;
  group.InitNew(u"AB");
  group.randomValue = 0x1234;
  return group;
}

PoiLabel ExampleLabel() {
  PoiLabel label;
  label.InitNew(0, u"AB", u"", 159383552, 398458880);
  label.randomValue = 0x1234;
  return label;
}

const char* const kGroupExample =
    "2C 00 00 00 02 34 12 00 00 00 00 00 00 08 00 00 00 00 10 00 00 FF FF FF FF "
    "00 00 00 00 00 00 00 00 01 00 00 03 41 00 42 00 00 00 00";

const char* const kLabelExample =
    "38 00 00 00 01 34 12 00 00 00 00 00 00 FF FF FF FF 00 00 00 00 00 00 00 00 01 "
    "08 00 00 00 00 00 80 09 00 00 C0 17 00 10 00 00 00 00 00 00 03 41 00 42 00 00 00 "
    "01 00 00";

TEST(PoiGroupTest, WorkedExampleBothWays) {
  const std::vector<std::uint8_t> blob = Pack(ExampleGroup());
  EXPECT_EQ(Hex(blob), kGroupExample);

  std::int32_t length = 0;
  const PoiGroup group = Unpack<PoiGroup>(blob, &length);
  EXPECT_EQ(length, 44);
  EXPECT_EQ(group.headByte, 2);
  EXPECT_EQ(group.randomValue, 0x1234u);
  EXPECT_EQ(group.columnF2, 0u);
  EXPECT_EQ(group.flags, 8u);
  EXPECT_EQ(group.attr3, 4096u);
  EXPECT_EQ(group.attr1, 0xFFFFFFFFu);
  EXPECT_EQ(group.rowId, 0);
  EXPECT_EQ(group.attr2, 0u);
  EXPECT_EQ(group.attrByte, 1);
  EXPECT_EQ(group.attr4, 0);
  EXPECT_EQ(group.name, Text(u"AB"));
  EXPECT_EQ(group, ExampleGroup());
}

TEST(PoiGroupTest, EveryFieldHasItsOwnSlot) {
  PoiGroup group;
  group.randomValue = 0xA1A2A3A4;
  group.headByte = 7;
  group.attrByte = 0xB1;
  group.flags = 0xC1C2C3C4;
  group.attr1 = 0xD1D2D3D4;
  group.rowId = -2;
  group.attr2 = 0xE1E2E3E4;
  group.columnF2 = 0xF1F2F3F4;
  group.attr3 = 0x91929394;
  group.attr4 = 0x8182;
  group.name = u"\u00e9\U0001F600";
  PoiGroup expected = group;
  expected.headByte = 2;  // the slot always holds 2
  EXPECT_EQ(Unpack<PoiGroup>(Pack(group)), expected);
}

TEST(PoiLabelTest, WorkedExampleBothWays) {
  // The packed fields end exactly at the end of the 56-byte blob, so the
  // reader moves onto a word beyond it: Unpack's exact heap block proves that
  // no byte beyond is read.
  const std::vector<std::uint8_t> blob = Pack(ExampleLabel(), 0xEE);
  EXPECT_EQ(Hex(blob), kLabelExample);

  std::int32_t length = 0;
  const PoiLabel label = Unpack<PoiLabel>(blob, &length);
  EXPECT_EQ(length, 56);
  EXPECT_EQ(label.headByte, 1);
  EXPECT_EQ(label.randomValue, 0x1234u);
  EXPECT_EQ(label.columnF2, 0u);
  EXPECT_EQ(label.attr1, 0xFFFFFFFFu);
  EXPECT_EQ(label.rowId, 0);
  EXPECT_EQ(label.groupIndex, 0);
  EXPECT_EQ(label.attrByte, 1);
  EXPECT_EQ(label.flags, 8u);
  EXPECT_EQ(label.longitude, 159383552);
  EXPECT_EQ(label.latitude, 398458880);
  EXPECT_EQ(label.attr2, 4096u);
  EXPECT_EQ(label.attr3, 0u);
  EXPECT_EQ(label.name, Text(u"AB"));
  EXPECT_EQ(label.description, Text(u""));
  EXPECT_EQ(label, ExampleLabel());
}

TEST(PoiLabelTest, EveryFieldHasItsOwnSlot) {
  PoiLabel label;
  label.headByte = 5;  // kept, unlike a group's
  label.attrByte = 0xB1;
  label.randomValue = 0xA1A2A3A4;
  label.columnF2 = 0xF1F2F3F4;
  label.attr1 = 0xD1D2D3D4;
  label.rowId = 123456;
  label.groupIndex = -1;
  label.flags = 0xC1C2C3C4;
  label.longitude = -29360128;
  label.latitude = 0x7FFFFFFF;
  label.attr2 = 0xE1E2E3E4;
  label.attr3 = 0x91929394;
  label.name = u"N";
  label.description = u"Desc";
  const std::vector<std::uint8_t> blob = Pack(label);
  EXPECT_EQ(blob[4], 5);
  EXPECT_EQ(Hex({blob.begin() + 30, blob.begin() + 34}), "00 00 40 FE");
  EXPECT_EQ(Unpack<PoiLabel>(blob), label);  // headByte 5 included
}

TEST(PoiGroupTest, NameSizesAndCounts) {
  struct Case {
    Text name;
    std::size_t blobSize;
    int count;  // at byte 36
  };
  const Case cases[] = {
      {std::nullopt, 40, 0},
      {u"", 40, 1},
      {u"AB", 44, 3},
      {Units(254), 548, 255},
  };
  for (const Case& c : cases) {
    PoiGroup group;
    group.InitNew(c.name);
    const std::vector<std::uint8_t> blob = Pack(group, 0xEE);
    ASSERT_EQ(blob.size(), c.blobSize);
    EXPECT_EQ(blob[36], c.count);
    if (c.count > 0) {
      // The last unit is the terminator.
      EXPECT_EQ(blob[37 + 2 * c.count - 2], 0);
      EXPECT_EQ(blob[37 + 2 * c.count - 1], 0);
    }
    const PoiGroup back = Unpack<PoiGroup>(blob);
    EXPECT_EQ(back.name, c.name);
  }
}

TEST(PoiLabelTest, TextSizesAndCounts) {
  struct Case {
    Text name;
    Text description;
    std::size_t blobSize;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 48},  // fields end exactly at the blob's end
      {u"AB", std::nullopt, 56},         // 54 packed + 2 padding
      {u"", u"", 52},
      {std::nullopt, u"D", 52},
      {Units(254), Units(254, u'y'), 1068},
  };
  for (const Case& c : cases) {
    PoiLabel label;
    label.InitNew(3, c.name, c.description, -1, 1);
    const std::vector<std::uint8_t> blob = Pack(label, 0xEE);
    ASSERT_EQ(blob.size(), c.blobSize);
    const std::size_t n = c.name ? c.name->size() + 1 : 0;
    EXPECT_EQ(blob[46], n);
    EXPECT_EQ(blob[47 + 2 * n], c.description ? c.description->size() + 1 : 0);
    const PoiLabel back = Unpack<PoiLabel>(blob);
    EXPECT_EQ(back.name, c.name);
    EXPECT_EQ(back.description, c.description);
    EXPECT_EQ(back.groupIndex, 3);
  }
}

TEST(PoiRecordTextTest, LongTextsAreCutWithoutSplittingAPair) {
  const std::u16string pairAt253 = Units(253) + u"\U0001F600" + u"tail";  // high at 253, low at 254
  const std::u16string pairAt252 = Units(252) + u"\U0001F600" + u"tail";  // ends at 253
  const std::u16string loneHighAt253 = Units(253) + u"\xD83Dzz";
  struct Case {
    std::u16string text;
    std::u16string stored;
  };
  const Case cases[] = {
      {Units(300), Units(254)},
      {Units(255), Units(254)},
      {pairAt253, Units(253)},
      {pairAt252, pairAt252.substr(0, 254)},
      {loneHighAt253, loneHighAt253.substr(0, 254)},
      {std::u16string(u"A\0B", 3), u"A"},  // a text ends at its first zero unit
  };
  for (const Case& c : cases) {
    PoiGroup group;
    group.InitNew(c.text);
    const std::vector<std::uint8_t> groupBlob = Pack(group);
    EXPECT_EQ(groupBlob[36], c.stored.size() + 1);
    EXPECT_EQ(Unpack<PoiGroup>(groupBlob).name, Text(c.stored));

    PoiLabel label;
    label.InitNew(0, c.text, c.text, 0, 0);
    const PoiLabel back = Unpack<PoiLabel>(Pack(label));
    EXPECT_EQ(back.name, Text(c.stored));
    EXPECT_EQ(back.description, Text(c.stored));
  }
}

TEST(PoiGroupTest, ReadsWhatTheBlobSaysUnchecked) {
  // Header byte 5, a record length that disagrees with the blob, and a name
  // whose units lack the terminator.
  std::vector<std::uint8_t> blob = Bytes({0xE8, 0x03, 0, 0, 0x05});
  blob.resize(36, 0);
  blob = Cat(blob, Bytes({2, 'A', 0, 'B', 0}));
  std::int32_t length = 0;
  const PoiGroup group = Unpack<PoiGroup>(blob, &length);
  EXPECT_EQ(length, 1000);
  EXPECT_EQ(group.headByte, 5);
  EXPECT_EQ(group.name, Text(u"AB"));
  const std::vector<std::uint8_t> again = Pack(group);
  EXPECT_EQ(again[4], 2);
  EXPECT_EQ(again[36], 3);  // written well-formed, with its terminator
}

TEST(PoiRecordTextTest, ReadStopsAtTheFirstZeroUnit) {
  struct Case {
    std::vector<std::uint8_t> units;  // count and units
    Text text;
  };
  const Case cases[] = {
      {Bytes({0}), std::nullopt},          {Bytes({1, 0, 0}), u""},
      {Bytes({2, 'A', 0, 'B', 0}), u"AB"}, {Bytes({3, 'A', 0, 0, 0, 'B', 0}), u"A"},
      {Bytes({2, 0, 0, 'B', 0}), u""},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> blob = Bytes({0, 0, 0, 0, 1});
    blob.resize(46, 0);
    blob = Cat(Cat(blob, c.units), Bytes({0}));  // the label's name, no description
    const PoiLabel label = Unpack<PoiLabel>(blob);
    EXPECT_EQ(label.name, c.text);
    EXPECT_EQ(label.description, std::nullopt);
  }
}

TEST(PoiRecordTextTest, ShortBlobsReadAsZeroBits) {
  // A blob cut inside the name: the missing units and counts read as zero.
  std::vector<std::uint8_t> groupBlob = Pack(ExampleGroup());
  groupBlob.resize(39);  // count 3 and the unit 'A'
  EXPECT_EQ(Unpack<PoiGroup>(groupBlob).name, Text(u"A"));

  const PoiGroup empty = Unpack<PoiGroup>({});
  EXPECT_EQ(empty.flags, 0u);
  EXPECT_EQ(empty.name, std::nullopt);

  std::vector<std::uint8_t> labelBlob = Pack(ExampleLabel());
  labelBlob.resize(49);  // count 3 and the unit 'A'
  const PoiLabel label = Unpack<PoiLabel>(labelBlob);
  EXPECT_EQ(label.latitude, 398458880);
  EXPECT_EQ(label.name, Text(u"A"));
  EXPECT_EQ(label.description, std::nullopt);

  PoiLabel nothing;
  EXPECT_EQ(nothing.ReadData(nullptr, 0), 0);
  EXPECT_EQ(nothing.name, std::nullopt);
}

TEST(PoiRecordTextTest, ReadDataReplacesEarlierTexts) {
  PoiLabel label;
  label.InitNew(0, u"old", u"old", 0, 0);
  std::vector<std::uint8_t> blob(48, 0);
  label.ReadData(blob.data(), static_cast<std::uint32_t>(blob.size()));
  EXPECT_EQ(label.name, std::nullopt);
  EXPECT_EQ(label.description, std::nullopt);
}

TEST(PoiRecordWriteTest, TooSmallBufferGivesZero) {
  // The group example packs 43 bytes: the writer needs room beyond the last
  // bit written.
  struct Case {
    std::uint32_t capacity;
    std::int32_t result;
  };
  const Case cases[] = {{0, 0}, {4, 0}, {20, 0}, {43, 0}, {44, 44}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> buffer(c.capacity, 0xEE);  // exact size: ASan guards the end
    EXPECT_EQ(ExampleGroup().WriteData(buffer.data(), c.capacity), c.result) << c.capacity;
  }
  std::vector<std::uint8_t> small(56, 0);
  EXPECT_EQ(ExampleLabel().WriteData(small.data(), 56), 0);
  std::vector<std::uint8_t> enough(57, 0);
  EXPECT_EQ(ExampleLabel().WriteData(enough.data(), 57), 56);

  // 54 bytes packed fit into 55, but the padded 56-byte blob would not.
  PoiLabel padded = ExampleLabel();
  padded.description.reset();
  std::vector<std::uint8_t> odd(55, 0);
  EXPECT_EQ(padded.WriteData(odd.data(), 55), 0);
  odd.resize(56);
  EXPECT_EQ(padded.WriteData(odd.data(), 56), 56);
}

// The device's records hold 0 .. 32767, the range of its rand(); glibc's
// rand() reaches 2^31 - 1. srand still seeds the values.
TEST(PoiRecordInitTest, RandomValuesLieIn0To32767AndFollowTheSeed) {
  const auto draw = [] {
    std::vector<std::uint32_t> values;
    for (int i = 0; i < 500; ++i) {
      PoiGroup group;
      group.InitNew(std::nullopt);
      PoiLabel label;
      label.InitNew(0, std::nullopt, std::nullopt, 0, 0);
      values.push_back(group.randomValue);
      values.push_back(label.randomValue);
    }
    return values;
  };
  std::srand(77);
  const std::vector<std::uint32_t> values = draw();
  for (const std::uint32_t value : values) ASSERT_LE(value, 32767u);
  EXPECT_GT(*std::max_element(values.begin(), values.end()), 16384u);
  EXPECT_GT(std::set<std::uint32_t>(values.begin(), values.end()).size(), 900u);
  std::srand(77);
  EXPECT_EQ(draw(), values);
}

}  // namespace
