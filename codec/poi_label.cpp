/*
 * Fills in a new POI and converts it to and from its DATA blob. Both directions take the field
 * order from Fields, where the two texts come last because their size varies. Writing reserves the
 * length slot first, and FinishRecord fills it or reports failure with 0.
 */
#include "codec/poi_label.h"

#include <cstdlib>
#include <span>

#include "codec/random_value.h"
#include "codec/record_fields.h"
#include "codec/record_tail.h"

void PoiLabel::InitNew(std::int32_t newGroupIndex, std::optional<std::u16string> newName,
                       std::optional<std::u16string> newDescription, std::int32_t newLongitude,
                       std::int32_t newLatitude) {
  InitNew(DrawRandomValue(), newGroupIndex, std::move(newName), std::move(newDescription),
          newLongitude, newLatitude);
}

void PoiLabel::InitNew(std::uint32_t newRandomValue, std::int32_t newGroupIndex,
                       std::optional<std::u16string> newName,
                       std::optional<std::u16string> newDescription, std::int32_t newLongitude,
                       std::int32_t newLatitude) {
  headByte = 1;
  attrByte = 1;
  randomValue = newRandomValue;
  columnF2 = 0;
  attr1 = 0xFFFFFFFFu;
  rowId = 0;
  groupIndex = newGroupIndex;
  // Neither kHiddenFlag (2) nor kDeletedFlag (4) is set in 8.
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
  Fields(*this, RecordFieldReader{reader});
  // The length as stored in the blob, not compared with the length argument.
  return recordLength;
}

std::int32_t PoiLabel::WriteData(std::uint8_t* buffer, std::uint32_t capacity) const {
  BitWriter writer(std::span<std::uint8_t>(buffer, buffer ? capacity : 0));
  writer.Write32(0);  // replaced by the record length
  Fields(*this, RecordFieldWriter{writer});
  // Without texts the record packs to 48 bytes and needs no padding, yet capacity must be 49: the
  // writer refuses a write that ends exactly at the buffer's end.
  return FinishRecord(writer, buffer, capacity);
}
