#include "convert/stored_pois.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "codec/poi_group.h"
#include "convert/fixed_point.h"
#include "convert/xml_safe_texts.h"
#include "db/sql_text.h"
#include "db/statement.h"
#include "db/tables.h"
#include "text/utf.h"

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

// A text as mode d writes it and the XML reader gives it back: XML-safe,
// without the white space in front, absent as empty, in UTF-8.
std::string Written(std::optional<std::u16string>& text) {
  if (!text)
    return {};
  XmlTextRepair repair;  // mode d has warned about it
  repair.Repair(*text, "");
  return Utf16ToUtf8(WithoutLeadingSpace(*text));
}

KmlPois::MicroPosition WrittenPosition(const PoiLabel& label) {
  return {static_cast<std::int32_t>(FixedToMicrodegrees(label.longitude)),
          static_cast<std::int32_t>(FixedToMicrodegrees(label.latitude))};
}

// The rows of a table, or 0 when they cannot be counted (the load then
// tells why).
std::int64_t CountRows(const PoiDatabase& database, const char* table) {
  Statement statement;
  const std::string sql = SqlText("select count(*) from %s", table);
  if (statement.Prepare(database.connection(), sql.c_str()) != SQLITE_OK ||
      statement.Step() != SQLITE_ROW)
    return 0;
  return sqlite3_column_int64(statement.get(), 0);
}

}  // namespace

std::uint64_t StoredPoiTables::Hash(std::string_view utf8) {
  return std::hash<std::string_view>{}(utf8);
}

int StoredPoiTables::Load(PoiDatabase& database) {
  groups_.clear();
  pois_.clear();
  blocks_.clear();
  if (const std::int64_t rows = CountRows(database, kLabelTable); rows > 0)
    pois_.reserve(static_cast<std::size_t>(rows));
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
  PoiLabel label;
  status = database.ReadTableData(
      kLabelTable, [&](std::int32_t id, const std::uint8_t* data, std::int32_t size) {
        label.ReadData(BlobOrEmpty(data), static_cast<std::uint32_t>(size));
        Poi poi;
        poi.rowId = id;
        poi.groupIndex = label.groupIndex;
        poi.flags = label.flags;
        poi.written = WrittenPosition(label);
        poi.nameHash = Hash(Written(label.name));
        poi.descriptionHash = Hash(Written(label.description));
        Keep(poi, data, static_cast<std::uint32_t>(size));
        pois_.push_back(poi);
      });
  return status;
}

void StoredPoiTables::Keep(Poi& poi, const std::uint8_t* data, std::uint32_t size) {
  constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < size) {
    const std::size_t blockSize = std::max<std::size_t>(kBlockSize, size);
    blocks_.push_back({std::make_unique_for_overwrite<std::uint8_t[]>(blockSize), blockSize, 0});
  }
  Block& block = blocks_.back();
  if (size > 0)
    std::memcpy(block.bytes.get() + block.used, data, size);
  poi.dataBlock = static_cast<std::uint32_t>(blocks_.size() - 1);
  poi.dataOffset = static_cast<std::uint32_t>(block.used);
  poi.dataSize = size;
  block.used += size;
}

bool StoredPoiTables::Shown(const Poi& poi) const {
  return HasGroup(poi) && (poi.flags & (PoiLabel::kHiddenFlag | PoiLabel::kDeletedFlag)) == 0;
}

void StoredPoiTables::Utf8Texts(const Poi& poi, std::string& name, std::string& description) const {
  const std::span<const std::uint8_t> data = Data(poi);
  PoiLabel label;
  label.ReadData(BlobOrEmpty(data.data()), static_cast<std::uint32_t>(data.size()));
  name = Written(label.name);
  description = Written(label.description);
}
