#include "codec/poi_group.h"

#include <cstdlib>
#include <span>

#include "codec/bit_reader.h"
#include "codec/bit_writer.h"
#include "codec/random_value.h"
#include "codec/record_string.h"
#include "codec/record_tail.h"

void PoiGroup::InitNew(std::optional<std::u16string> newName) {
  randomValue = DrawRandomValue();
  headByte = 2;
  attrByte = 1;
  flags = 8;
  attr1 = 0xFFFFFFFFu;
  rowId = 0;
  attr2 = 0;
  columnF2 = 0;
  attr3 = 4096;
  attr4 = 0;
  name = std::move(newName);
}

std::int32_t PoiGroup::ReadData(const std::uint8_t* blob, std::uint32_t length) {
  BitReader reader(std::span<const std::uint8_t>(blob, blob ? length : 0));
  const auto recordLength = static_cast<std::int32_t>(reader.Read32());
  headByte = reader.Read8();
  randomValue = reader.Read32();
  columnF2 = reader.Read32();
  flags = reader.Read32();
  attr3 = reader.Read32();
  attr1 = reader.Read32();
  rowId = static_cast<std::int32_t>(reader.Read32());
  attr2 = reader.Read32();
  attrByte = reader.Read8();
  attr4 = reader.Read16();
  name = ReadRecordString(reader);
  return recordLength;
}

std::int32_t PoiGroup::WriteData(std::uint8_t* buffer, std::uint32_t capacity) const {
  BitWriter writer(std::span<std::uint8_t>(buffer, buffer ? capacity : 0));
  writer.Write32(0);  // replaced by the record length
  writer.Write8(2);   // the header slot of a group always holds 2
  writer.Write32(randomValue);
  writer.Write32(columnF2);
  writer.Write32(flags);
  writer.Write32(attr3);
  writer.Write32(attr1);
  writer.Write32(static_cast<std::uint32_t>(rowId));
  writer.Write32(attr2);
  writer.Write8(attrByte);
  writer.Write16(attr4);
  WriteRecordString(writer, name);
  return FinishRecord(writer, buffer, capacity);
}
