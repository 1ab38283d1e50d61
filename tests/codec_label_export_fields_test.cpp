#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/label_export_fields.h"
#include "codec/poi_label.h"

namespace {

// The fields read from the blob's bytes equal what the record reader gives.
void ExpectSameAsRecordReader(const std::vector<std::uint8_t>& blob, std::uint32_t length) {
  const std::uint8_t* data = blob.empty() ? nullptr : blob.data();
  PoiLabel label;
  label.ReadData(data, length);
  LabelExportFields fields;
  fields.Read(data, length);
  const auto text = [](const LabelExportFields::Text& t) {
    return t.view ? std::optional<std::u16string>(*t.view) : std::nullopt;
  };
  SCOPED_TRACE(testing::Message() << "blob of " << length << " bytes");
  EXPECT_EQ(fields.groupIndex, label.groupIndex);
  EXPECT_EQ(fields.flags, label.flags);
  EXPECT_EQ(fields.longitude, label.longitude);
  EXPECT_EQ(fields.latitude, label.latitude);
  EXPECT_EQ(text(fields.name), label.name);
  EXPECT_EQ(text(fields.description), label.description);
}

// Every prefix of a stored record, texts with zero units inside included.
TEST(LabelExportFieldsTest, EveryCutOfAStoredRecordReadsAsTheRecordReaderReadsIt) {
  const std::vector<std::pair<std::optional<std::u16string>, std::optional<std::u16string>>> texts =
      {{std::nullopt, std::nullopt},
       {u"POI München & Co", u"Beschreibung"},
       {std::u16string(u"ab\0cd", 5), std::nullopt},
       {std::nullopt, std::u16string(300, u'x')},
       {std::u16string(254, u'\xD83D'), std::u16string(u"\0\0", 2)}};
  for (const auto& [name, description] : texts) {
    PoiLabel label;
    label.InitNew(1234, -7, name, description, -123456789, 987654321);
    label.flags = 0xA5A5A5A5u;
    std::vector<std::uint8_t> buffer(4096);
    const std::int32_t length = label.WriteData(buffer.data(), 4096);
    ASSERT_GT(length, 0);
    buffer.resize(static_cast<std::size_t>(length));
    for (std::uint32_t cut = 0; cut <= buffer.size(); ++cut) {
      // The bytes past the cut are gone: a copy of exactly `cut` bytes.
      const std::vector<std::uint8_t> blob(buffer.begin(), buffer.begin() + cut);
      ExpectSameAsRecordReader(blob, cut);
    }
  }
  ExpectSameAsRecordReader({}, 0);
}

TEST(LabelExportFieldsTest, RandomBlobsReadAsTheRecordReaderReadsThem) {
  std::mt19937 random(16);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> blob(random() % 600);
    // Mostly small bytes, so that zero units and short counts are common.
    for (auto& byte : blob)
      byte = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : random() % 3);
    if (blob.size() > 46 && random() % 2 == 0)
      blob[46] = static_cast<std::uint8_t>(random() % 40);
    ExpectSameAsRecordReader(blob, static_cast<std::uint32_t>(blob.size()));
  }
}

}  // namespace
