#include "codec/poi_label.h"

#include <cstdlib>
#include <span>

#include "codec/bit_reader.h"
#include "codec/bit_writer.h"
#include "codec/random_value.h"
#include "codec/record_string.h"
#include "codec/record_tail.h"

void PoiLabel::InitNew(std::int32_t newGroupIndex, std::optional<std::u16string> newName,
                       std::optional<std::u16string> newDescription, std::int32_t newLongitude,
                       std::int32_t newLatitude) {
  headByte = 1;
  attrByte = 1;
  randomValue = DrawRandomValue();
  columnF2 = 0;
  attr1 = 0xFFFFFFFFu;
  rowId = 0;
  groupIndex = newGroupIndex;
  flags = 8;
  longitude = newLongitude;
  latitude = newLatitude;
  attr2 = 4096;
  attr3 = 0;
  name = std::move(newName);
  description = std::move(newDescription);
}

std::int32_t PoiLabel::ReadData(const std::uint8_t* blob, std::uint32_t length) {
  BitReader reader(std::span<const std::uint8_t>(blob, blob ? length : 0));
  const auto recordLength = static_cast<std::int32_t>(reader.Read32());
  headByte = reader.Read8();
  randomValue = reader.Read32();
  columnF2 = reader.Read32();
  attr1 = reader.Read32();
  rowId = static_cast<std::int32_t>(reader.Read32());
  groupIndex = static_cast<std::int32_t>(reader.Read32());
  attrByte = reader.Read8();
  flags = reader.Read32();
  longitude = static_cast<std::int32_t>(reader.Read32());
  latitude = static_cast<std::int32_t>(reader.Read32());
  attr2 = reader.Read32();
  attr3 = reader.Read32();
  name = ReadRecordString(reader);
  description = ReadRecordString(reader);
  return recordLength;
}

std::int32_t PoiLabel::WriteData(std::uint8_t* buffer, std::uint32_t capacity) const {
  BitWriter writer(std::span<std::uint8_t>(buffer, buffer ? capacity : 0));
  writer.Write32(0);  // replaced by the record length
  writer.Write8(headByte);
  writer.Write32(randomValue);
  writer.Write32(columnF2);
  writer.Write32(attr1);
  writer.Write32(static_cast<std::uint32_t>(rowId));
  writer.Write32(static_cast<std::uint32_t>(groupIndex));
  writer.Write8(attrByte);
  writer.Write32(flags);
  writer.Write32(static_cast<std::uint32_t>(longitude));
  writer.Write32(static_cast<std::uint32_t>(latitude));
  writer.Write32(attr2);
  writer.Write32(attr3);
  WriteRecordString(writer, name);
  WriteRecordString(writer, description);
  return FinishRecord(writer, buffer, capacity);
}
