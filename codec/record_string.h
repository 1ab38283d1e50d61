#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "codec/bit_reader.h"
#include "codec/bit_writer.h"

// A text inside a record: an 8-bit count of UTF-16 units including the
// terminating zero (0 for no text), then the units. At most 254 units of text
// fit; a longer text is cut to 254 units, or to 253 when that would split a
// surrogate pair. The text ends at its first zero unit.
inline constexpr std::size_t kMaxRecordStringUnits = 254;

// The units that WriteRecordString stores before the terminator.
std::u16string_view StoredRecordText(std::u16string_view text);

void WriteRecordString(BitWriter& writer, const std::optional<std::u16string>& text);

// Count 0 gives no text; otherwise the units before the first zero unit among
// the count units read (all of them when none is zero).
std::optional<std::u16string> ReadRecordString(BitReader& reader);
