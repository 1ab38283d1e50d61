/*
 * Stores and reads optional texts as a count and UTF-16 units, keeping absent and empty apart:
 * absent is count 0, empty is count 1 with a lone zero unit.
 */
#include "codec/record_string.h"

namespace {

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::u16string_view StoredRecordText(std::u16string_view text) {
  text = text.substr(0, text.find(u'\0'));
  if (text.size() <= kMaxRecordStringUnits)
    return text;
  std::size_t cut = kMaxRecordStringUnits;
  // With units 253 and 254 forming a pair, the cut drops to 253 so no lone high surrogate is
  // stored.
  if (IsHighSurrogate(text[cut - 1]) && IsLowSurrogate(text[cut]))
    --cut;
  return text.substr(0, cut);
}

void WriteRecordString(BitWriter& writer, const std::optional<std::u16string>& text) {
  if (!text) {
    writer.Write8(0);
    return;
  }
  const std::u16string_view units = StoredRecordText(*text);
  // At most 254 + 1 = 255, which just fits the 8-bit count.
  writer.Write8(static_cast<std::uint32_t>(units.size() + 1));
  writer.Write16Each(units);
  writer.Write16(0);
}

std::optional<std::u16string> ReadRecordString(BitReader& reader) {
  const unsigned count = reader.Read8();
  if (count == 0)
    return std::nullopt;
  std::u16string text;
  text.reserve(count);
  bool ended = false;
  // Reads on after a zero unit so that the reader ends at the next field.
  for (unsigned i = 0; i < count; ++i) {
    const auto unit = static_cast<char16_t>(reader.Read16());
    if (unit == 0)
      ended = true;
    if (!ended)
      text.push_back(unit);
  }
  return text;
}
