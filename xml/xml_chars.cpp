#include "xml/xml_chars.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

constexpr bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// A unit that is a character XML 1.0 cannot carry whatever its neighbours.
constexpr bool IsNonXmlUnit(char16_t unit) {
  return !IsXmlCodePoint(unit) && !IsHighSurrogate(unit) && !IsLowSurrogate(unit);
}

// Calls `bad(i)` for the position of each unit that is not XML text; a
// valid surrogate pair is skipped whole.
template <typename Bad>
void ScanNonXml(std::u16string_view text, const Bad& bad) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;
      continue;
    }
    if (IsNonXmlUnit(unit) || IsHighSurrogate(unit) || IsLowSurrogate(unit))
      bad(i);
  }
}

}  // namespace

bool IsXmlText(std::u16string_view text) {
  // Most texts hold only units from U+0020 to U+D7FF, each a character XML
  // allows whatever its neighbours: a pass without branches settles them,
  // eight units at a time so that the compiler can test them side by side.
  const char16_t* units = text.data();
  const std::size_t size = text.size();
  unsigned other = 0;
  std::size_t i = 0;
  for (; size - i >= 8; i += 8) {
    for (std::size_t j = 0; j < 8; ++j)
      other |= static_cast<char16_t>(units[i + j] - 0x20) >= static_cast<char16_t>(0xD800 - 0x20);
  }
  for (; i < size; ++i)
    other |= static_cast<char16_t>(units[i] - 0x20) >= static_cast<char16_t>(0xD800 - 0x20);
  if (other == 0)
    return true;
  bool ok = true;
  ScanNonXml(text, [&ok](std::size_t) { ok = false; });
  return ok;
}

std::size_t ReplaceNonXmlCharacters(std::span<char16_t> text) {
  std::size_t replaced = 0;
  ScanNonXml(std::u16string_view(text.data(), text.size()), [&](std::size_t i) {
    text[i] = kReplacement;
    ++replaced;
  });
  return replaced;
}

std::size_t ReplaceNonXmlCharacters(std::u16string& text) {
  return ReplaceNonXmlCharacters(std::span<char16_t>(text.data(), text.size()));
}
