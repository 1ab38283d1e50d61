#include "codec/label_export_fields.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

// Byte offsets in the blob: the record length, headByte, randomValue,
// columnF2, attr1 and rowId come first.
constexpr std::uint32_t kGroupIndexAt = 21;
constexpr std::uint32_t kFlagsAt = 26;  // after attrByte
constexpr std::uint32_t kLongitudeAt = 30;
constexpr std::uint32_t kLatitudeAt = 34;
constexpr std::uint32_t kTextsAt = 46;  // after attr2 and attr3

// The bytes of a blob, any byte at or past its end read as zero.
class BlobBytes {
 public:
  BlobBytes(const std::uint8_t* blob, std::uint32_t length)
      : bytes_(blob), length_(blob != nullptr ? length : 0) {}

  std::uint8_t At(std::uint32_t at) const { return at < length_ ? bytes_[at] : 0; }

  std::uint32_t Word(std::uint32_t at) const {
    if (at < length_ && length_ - at >= 4) {
      const std::uint8_t* b = bytes_ + at;
      return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
             std::uint32_t{b[3]} << 24;
    }
    return std::uint32_t{At(at)} | std::uint32_t{At(at + 1)} << 8 |
           std::uint32_t{At(at + 2)} << 16 | std::uint32_t{At(at + 3)} << 24;
  }

  // Reads the text whose count stands at `at` into `text`; returns the
  // offset after its units.
  std::uint32_t ReadText(std::uint32_t at, LabelExportFields::Text& text) const {
    const unsigned count = At(at++);
    if (count == 0) {
      text.view.reset();
      return at;
    }
    char16_t* units = text.units;
    if (at <= length_ && length_ - at >= 2 * count) {
      const std::uint8_t* b = bytes_ + at;
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(units, b, 2 * count);
      } else {
        for (unsigned i = 0; i < count; ++i)
          units[i] = static_cast<char16_t>(b[2 * i] | b[2 * i + 1] << 8);
      }
    } else {
      for (unsigned i = 0; i < count; ++i)
        units[i] = static_cast<char16_t>(At(at + 2 * i) | At(at + 2 * i + 1) << 8);
    }
    // The first zero unit: eight units are tested at a time, side by side.
    std::size_t length = 0;
    for (; count - length >= 8; length += 8) {
      unsigned zero = 0;
      for (std::size_t j = 0; j < 8; ++j) zero |= units[length + j] == 0;
      if (zero != 0)
        break;
    }
    while (length < count && units[length] != 0) ++length;
    text.view.emplace(units, length);
    return at + 2 * count;
  }

 private:
  const std::uint8_t* bytes_;
  std::uint32_t length_;
};

}  // namespace

void LabelExportFields::Read(const std::uint8_t* blob, std::uint32_t length) {
  const BlobBytes bytes(blob, length);
  groupIndex = static_cast<std::int32_t>(bytes.Word(kGroupIndexAt));
  flags = bytes.Word(kFlagsAt);
  longitude = static_cast<std::int32_t>(bytes.Word(kLongitudeAt));
  latitude = static_cast<std::int32_t>(bytes.Word(kLatitudeAt));
  bytes.ReadText(bytes.ReadText(kTextsAt, name), description);
}
