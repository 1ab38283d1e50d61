#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One POI: a row of WPOILABEL_V1 whose DATA column holds this record,
// bit-packed LSB-first. Texts follow the same rules as PoiGroup::name.
class PoiLabel {
 public:
  std::uint8_t headByte = 0;
  std::uint8_t attrByte = 0;
  std::uint32_t randomValue = 0;
  std::uint32_t columnF2 = 0;
  std::uint32_t attr1 = 0;
  std::int32_t rowId = 0;
  std::int32_t groupIndex = 0;
  std::uint32_t flags = 0;
  std::int32_t longitude = 0;  // degrees * 2^23
  std::int32_t latitude = 0;   // degrees * 2^23
  std::uint32_t attr2 = 0;
  std::uint32_t attr3 = 0;
  std::optional<std::u16string> name;
  std::optional<std::u16string> description;

  static constexpr std::uint32_t kHiddenFlag = 2;
  static constexpr std::uint32_t kDeletedFlag = 4;

  // Every field equal, the texts included.
  bool operator==(const PoiLabel&) const = default;

  // Defaults of a new POI; randomValue is drawn from 0 .. 32767.
  void InitNew(std::int32_t newGroupIndex, std::optional<std::u16string> newName,
               std::optional<std::u16string> newDescription, std::int32_t newLongitude,
               std::int32_t newLatitude);
  // As InitNew, with a randomValue drawn earlier (codec/random_value.h).
  void InitNew(std::uint32_t newRandomValue, std::int32_t newGroupIndex,
               std::optional<std::u16string> newName, std::optional<std::u16string> newDescription,
               std::int32_t newLongitude, std::int32_t newLatitude);

  // The stored fields after the record length, in stored order: the one list
  // behind ReadData, WriteData and any other reader of the blob. `visit` is
  // called on each member (see record_fields.h).
  template <typename Record, typename Visit>
  static void Fields(Record& record, Visit&& visit) {
    visit(record.headByte);
    visit(record.randomValue);
    visit(record.columnF2);
    visit(record.attr1);
    visit(record.rowId);
    visit(record.groupIndex);
    visit(record.attrByte);
    visit(record.flags);
    visit(record.longitude);
    visit(record.latitude);
    visit(record.attr2);
    visit(record.attr3);
    visit(record.name);
    visit(record.description);
  }

  // As PoiGroup::ReadData.
  std::int32_t ReadData(const std::uint8_t* blob, std::uint32_t length);

  // As PoiGroup::WriteData; the header slot holds headByte.
  std::int32_t WriteData(std::uint8_t* buffer, std::uint32_t capacity) const;
};
