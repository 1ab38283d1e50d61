/*
 * Fills in a new group and moves a group between its fields and a DATA blob. Reading and writing
 * both walk the list in Fields, so a change there alters the layout for both. The length goes in
 * last, over a zero that reserves its four bytes.
 */
#include "codec/poi_group.h"

#include <cstdlib>
#include <span>
#include <type_traits>

#include "codec/random_value.h"
#include "codec/record_fields.h"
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
  Fields(*this, RecordFieldReader{reader});
  return recordLength;
}

std::int32_t PoiGroup::WriteData(std::uint8_t* buffer, std::uint32_t capacity) const {
  BitWriter writer(std::span<std::uint8_t>(buffer, buffer ? capacity : 0));
  writer.Write32(0);  // replaced by the record length
  RecordFieldWriter write{writer};
  Fields(*this, [&](const auto& field) {
    // attrByte is a std::uint8_t too, so the address tells headByte apart; the type test comes
    // first because pointers to the other member types would not compare.
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, std::uint8_t>) {
      if (&field == &headByte) {
        write(kStoredHeadByte);
        return;
      }
    }
    write(field);
  });
  return FinishRecord(writer, buffer, capacity);
}
