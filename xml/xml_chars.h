#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The classes of the bytes of an XML document, one table for every reader of
// XML (the tree and stream readers, the start-tag and attribute readers, the
// declaration's encoding, texts that are trimmed).
namespace xmlchar {

enum Class : unsigned char {
  // White space: exactly the six bytes 0x09 to 0x0D and 0x20; no byte from
  // 0x80 up is white space.
  kSpace = 1,
  // A byte that can begin an element's name: a letter, '_', ':' or the first
  // byte of a character beyond ASCII. What tells an element after the end of
  // the root element from stray text.
  kNameStart = 2,
  // A byte that ends the element's name in a start tag, or cannot stand in
  // it: white space, '/', '>' and the two quotes.
  kNameEnd = 4,
};

inline constexpr std::array<unsigned char, 256> kClasses = [] {
  std::array<unsigned char, 256> classes{};
  for (int c = '\t'; c <= '\r'; ++c) classes[c] = kSpace | kNameEnd;
  classes[' '] = kSpace | kNameEnd;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = kNameStart;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = kNameStart;
  classes['_'] = kNameStart;
  classes[':'] = kNameStart;
  for (int c = 0x80; c <= 0xFF; ++c) classes[c] = kNameStart;
  for (const char c : {'/', '>', '"', '\''}) classes[static_cast<unsigned char>(c)] = kNameEnd;
  return classes;
}();

constexpr bool Is(char c, Class cls) {
  return (kClasses[static_cast<unsigned char>(c)] & cls) != 0;
}

}  // namespace xmlchar

constexpr bool IsXmlSpace(char c) {
  return xmlchar::Is(c, xmlchar::kSpace);
}

constexpr bool IsXmlNameStart(char c) {
  return xmlchar::Is(c, xmlchar::kNameStart);
}

constexpr bool EndsXmlTagName(char c) {
  return xmlchar::Is(c, xmlchar::kNameEnd);
}

// `text` without the white space at its ends.
constexpr std::string_view TrimXmlSpace(std::string_view text) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The characters XML 1.0 allows in a document, by code point: tab, line
// feed, carriage return, and U+0020 to U+10FFFF but the surrogates, U+FFFE
// and U+FFFF.
constexpr bool IsXmlCodePoint(std::uint32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Characters that an XML 1.0 document cannot carry, in any form: the C0
// controls other than tab, line feed and carriage return, a surrogate that is
// not part of a pair, and U+FFFE and U+FFFF.

// True when every character of the UTF-16 text may stand in an XML 1.0
// document.
bool IsXmlText(std::u16string_view text);

// Replaces each character that XML 1.0 cannot carry by U+FFFD (a lone
// surrogate is one character); returns the number replaced.
std::size_t ReplaceNonXmlCharacters(std::span<char16_t> text);
std::size_t ReplaceNonXmlCharacters(std::u16string& text);
