#pragma once

// What both record fuzz targets check of a record: it packs into a blob that
// starts with its own length, a multiple of 4, and reads back from exactly
// that many bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "codec/record_string.h"

namespace fuzzcheck {

inline constexpr std::uint32_t kBufferSize = 4096;

inline void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

// A text as a record stores it: up to its first zero unit, at most 254 units.
inline std::optional<std::u16string> AsStored(const std::optional<std::u16string>& text) {
  if (!text)
    return std::nullopt;
  return std::u16string(StoredRecordText(*text));
}

// Packs `record` into a buffer whose every byte is `fill` and reads the blob,
// of exactly its length, into a fresh record.
template <typename Record>
Record Repack(const Record& record, std::uint8_t fill = 0) {
  std::array<std::uint8_t, kBufferSize> buffer{};
  buffer.fill(fill);
  const std::int32_t length = record.WriteData(buffer.data(), kBufferSize);
  Check(length > 0 && length % 4 == 0 && static_cast<std::uint32_t>(length) <= kBufferSize);
  const std::uint32_t stored =
      buffer[0] | buffer[1] << 8 | buffer[2] << 16 | static_cast<std::uint32_t>(buffer[3]) << 24;
  Check(stored == static_cast<std::uint32_t>(length));
  auto blob = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(length));
  std::copy_n(buffer.begin(), length, blob.get());
  Record again;
  Check(again.ReadData(blob.get(), static_cast<std::uint32_t>(length)) == length);
  return again;
}

}  // namespace fuzzcheck
