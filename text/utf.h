#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The one UTF-8 encoder: writes `code` (at most 0x10FFFF) as one to four
// bytes to `out` and returns their number. A surrogate code unit on its own
// gets the three-byte form.
inline std::size_t EncodeUtf8(char32_t code, char* out) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

// Appends the UTF-8 form of `code` (as EncodeUtf8).
void AppendUtf8(std::string& out, char32_t code);

// The character of a UTF-16 text that starts at unit `at`: a valid surrogate
// pair gives its code point and moves `at` by two, any other unit (a lone
// surrogate too) is its own code point and moves `at` by one.
inline char32_t NextCodePoint(std::u16string_view text, std::size_t& at) {
  const char16_t unit = text[at++];
  if (unit >= 0xD800 && unit <= 0xDBFF && at < text.size() && text[at] >= 0xDC00 &&
      text[at] <= 0xDFFF) {
    const char16_t low = text[at++];
    return 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{low} - 0xDC00);
  }
  return unit;
}

// UTF-16 to UTF-8: one to three bytes per unit; a valid surrogate pair becomes
// one four-byte sequence, a lone surrogate keeps its three-byte form. The
// text ends at its first zero unit.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16. A text of two bytes or more is decoded (malformed bytes
// become the unit of the same value, decoding never fails); a text of zero or
// one byte is taken as a character of the one-byte code page (Windows-1252 on
// platforms without an ANSI code page). The text ends at its first zero byte,
// and the result ends at its first zero unit.
std::u16string Utf8ToUtf16(std::string_view text);
