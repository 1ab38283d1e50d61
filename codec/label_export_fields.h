#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The fields of a POI blob (see PoiLabel) that an export shows, read straight
// from the blob's bytes: every field of the record is a whole number of
// bytes, so the packed stream is the blob's bytes in order and each field
// stands at a fixed offset up to the first text. The result is what
// PoiLabel::ReadData gives for the same blob, a blob cut short included: the
// missing bytes read as zero. A text ends at its first zero unit; the units
// of a present text are kept in the struct itself, so reading a blob costs no
// heap block.
struct LabelExportFields {
  struct Text {
    char16_t units[255];
    std::optional<std::u16string_view> view;  // into units; nullopt for no text
  };

  std::int32_t groupIndex = 0;
  std::uint32_t flags = 0;
  std::int32_t longitude = 0;
  std::int32_t latitude = 0;
  Text name;
  Text description;

  LabelExportFields() = default;
  // The views point into the struct itself.
  LabelExportFields(const LabelExportFields&) = delete;
  LabelExportFields& operator=(const LabelExportFields&) = delete;

  // Reads `length` bytes at `blob` (none when blob is null).
  void Read(const std::uint8_t* blob, std::uint32_t length);
};
