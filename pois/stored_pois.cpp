#include "pois/stored_pois.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>

#include "codec/fixed_point.h"
#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/tables.h"
#include "text/utf.h"
#include "xml/xml_safe_texts.h"

namespace {

const std::uint8_t* BlobOrEmpty(const std::uint8_t* data) {
  static const std::uint8_t kNothing = 0;
  return data != nullptr ? data : &kNothing;
}

// The white space in front of a text that the XML reader skips: what mode
// d writes raw of it (a CR it writes as a reference, which stays; other
// controls become U+FFFD).
std::u16string_view WithoutLeadingSpace(std::u16string_view text) {
  const std::size_t start = text.find_first_not_of(u" \t\n");
  return start == std::u16string_view::npos ? std::u16string_view() : text.substr(start);
}

// The bytes of a POI's DATA. Every field of the record lies on a byte
// boundary (see PoiLabel::Fields): the group index at byte 21, the flags at
// 26, longitude and latitude at 30 and 34, the name's count at 46, its units
// behind it, then the description's count and units. Bytes beyond the blob
// read as zero, as the bit reader reads them.
class LabelBytes {
 public:
  LabelBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint32_t Le32(std::size_t at) const {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{Byte(at + i)} << (8 * i);
    return value;
  }

  // The text at `at` as mode d writes it, in UTF-8, into `out`; returns the
  // byte behind it.
  std::size_t Text(std::size_t at, std::string& out) const {
    out.clear();
    const unsigned count = Byte(at++);
    char16_t units[255];
    std::size_t length = count;
    for (unsigned i = 0; i < count; ++i, at += 2) {
      units[i] = static_cast<char16_t>(Byte(at) | (Byte(at + 1) << 8));
      if (units[i] == 0 && length == count)
        length = i;  // the text ends at its first zero unit
    }
    XmlTextRepair repair;  // mode d has warned about it
    repair.Repair(std::span<char16_t>(units, length), "");
    const std::u16string_view text = WithoutLeadingSpace(std::u16string_view(units, length));
    char bytes[4];
    for (std::size_t i = 0; i < text.size();)
      out.append(bytes, EncodeUtf8(NextCodePoint(text, i), bytes));
    return at;
  }

 private:
  std::uint8_t Byte(std::size_t at) const { return at < size_ ? data_[at] : 0; }

  const std::uint8_t* data_;
  std::size_t size_;
};

constexpr std::size_t kGroupIndexByte = 21;
constexpr std::size_t kFlagsByte = 26;
constexpr std::size_t kLongitudeByte = 30;
constexpr std::size_t kLatitudeByte = 34;
constexpr std::size_t kNameByte = 46;

DocumentPois::MicroPosition WrittenPosition(std::int32_t longitude, std::int32_t latitude) {
  return DocumentPois::MicroPosition::Of(FixedToMicrodegrees(longitude),
                                         FixedToMicrodegrees(latitude));
}

}  // namespace

StoredPoiTables::TextHash StoredPoiTables::Hash(std::string_view utf8) {
  std::uint64_t fnv = 0xCBF29CE484222325u;
  for (const char c : utf8) fnv = (fnv ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  return {std::hash<std::string_view>{}(utf8), fnv};
}

int StoredPoiTables::Load(PoiDatabase& database, bool exactPositions) {
  groups_.clear();
  pois_.clear();
  int status = database.ReadTableData(
      kGroupTable, [this](std::int32_t id, const std::uint8_t* data, std::int32_t size) {
        PoiGroup group;
        group.ReadData(BlobOrEmpty(data), static_cast<std::uint32_t>(size));
        std::u16string name;
        if (group.name) {
          XmlTextRepair repair;
          repair.Repair(*group.name, "");
          name = WithoutLeadingSpace(*group.name);
        }
        groups_.push_back({id, std::move(name)});
      });
  if (status != 0)
    return status;
  // A failure is never passed over: after an I/O error SQLite may have
  // rolled the whole transaction back, and every statement after it would
  // commit by itself.
  std::int64_t rows = 0;
  if (status = database.CountRows(kLabelTable, rows); status != 0)
    return status;
  pois_.reserve(static_cast<std::size_t>(rows));
  std::string text;
  const auto groupCount = static_cast<std::int32_t>(groups_.size());
  status = database.ReadTableData(
      kLabelTable, [&](std::int32_t id, const std::uint8_t* data, std::int32_t size) {
        const LabelBytes bytes(data, data != nullptr ? static_cast<std::size_t>(size) : 0);
        Poi poi;
        poi.rowId = id;
        poi.groupIndex = static_cast<std::int32_t>(bytes.Le32(kGroupIndexByte));
        const std::uint32_t flags = bytes.Le32(kFlagsByte);
        poi.deleted = (flags & PoiLabel::kDeletedFlag) != 0;
        poi.shown = poi.groupIndex >= 0 && poi.groupIndex < groupCount &&
                    (flags & (PoiLabel::kHiddenFlag | PoiLabel::kDeletedFlag)) == 0;
        const auto longitude = static_cast<std::int32_t>(bytes.Le32(kLongitudeByte));
        const auto latitude = static_cast<std::int32_t>(bytes.Le32(kLatitudeByte));
        poi.written = exactPositions ? DocumentPois::MicroPosition::OfUnits(longitude, latitude)
                                     : WrittenPosition(longitude, latitude);
        const std::size_t description = bytes.Text(kNameByte, text);
        poi.name = Hash(text);
        bytes.Text(description, text);
        poi.description = Hash(text);
        pois_.push_back(poi);
      });
  return status;
}
