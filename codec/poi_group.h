#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One POI group: a row of WPOIGLOUP_V1 whose DATA column holds this record,
// bit-packed LSB-first (see bit_reader.h / bit_writer.h).
//
// A name is either absent (std::nullopt, stored with count 0) or a text of
// UTF-16 units without its terminator (an empty text is stored with count 1).
// Like the zero-terminated strings of the stored format, a name ends at its
// first zero unit.
class PoiGroup {
 public:
  std::uint32_t randomValue = 0;
  std::uint8_t headByte = 0;
  std::uint8_t attrByte = 0;
  std::uint32_t flags = 0;
  std::uint32_t attr1 = 0;
  std::int32_t rowId = 0;
  std::uint32_t attr2 = 0;
  std::uint32_t columnF2 = 0;
  std::uint32_t attr3 = 0;
  std::uint16_t attr4 = 0;
  std::optional<std::u16string> name;

  static constexpr std::uint32_t kDeletedFlag = 4;
  // What WriteData stores in the header slot, whatever headByte holds.
  static constexpr std::uint8_t kStoredHeadByte = 2;

  // Every field equal, the texts included.
  bool operator==(const PoiGroup&) const = default;

  // Defaults of a new group; randomValue is drawn from 0 .. 32767.
  void InitNew(std::optional<std::u16string> newName);

  // The stored fields after the record length, in stored order: the one list
  // behind ReadData and WriteData. `visit` is called on each member (see
  // record_fields.h).
  template <typename Record, typename Visit>
  static void Fields(Record& record, Visit&& visit) {
    visit(record.headByte);
    visit(record.randomValue);
    visit(record.columnF2);
    visit(record.flags);
    visit(record.attr3);
    visit(record.attr1);
    visit(record.rowId);
    visit(record.attr2);
    visit(record.attrByte);
    visit(record.attr4);
    visit(record.name);
  }

  // Fills every field from a DATA blob (which stays the caller's) and returns
  // the record length stored in it. Never reads at or beyond blob + length.
  std::int32_t ReadData(const std::uint8_t* blob, std::uint32_t length);

  // Packs the group into the caller's buffer and returns the blob length, a
  // multiple of 4, which is also stored in the first four bytes. Returns 0
  // when the buffer is too small to hold the record.
  std::int32_t WriteData(std::uint8_t* buffer, std::uint32_t capacity) const;
};
