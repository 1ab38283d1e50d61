#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codec/bit_reader.h"
#include "codec/bit_writer.h"
#include "codec/record_string.h"

// The two sides of a record's field list. Each record type lists its fields
// once, in stored order, as calls of a visitor on its members (see
// PoiGroup::Fields and PoiLabel::Fields); these visitors make that list read
// a blob or pack one. The width of a field is the width of its member: 8, 16
// or 32 bits, or a record string.

struct RecordFieldReader {
  BitReader& reader;

  void operator()(std::uint8_t& field) { field = reader.Read8(); }
  void operator()(std::uint16_t& field) { field = reader.Read16(); }
  void operator()(std::uint32_t& field) { field = reader.Read32(); }
  void operator()(std::int32_t& field) { field = static_cast<std::int32_t>(reader.Read32()); }
  void operator()(std::optional<std::u16string>& text) { text = ReadRecordString(reader); }
};

struct RecordFieldWriter {
  BitWriter& writer;

  void operator()(std::uint8_t field) { writer.Write8(field); }
  void operator()(std::uint16_t field) { writer.Write16(field); }
  void operator()(std::uint32_t field) { writer.Write32(field); }
  void operator()(std::int32_t field) { writer.Write32(static_cast<std::uint32_t>(field)); }
  void operator()(const std::optional<std::u16string>& text) { WriteRecordString(writer, text); }
};
