/*
 * Converts whole texts between UTF-8 and UTF-16, and appends single characters as UTF-8. Both
 * directions first cut the text at its first zero, then write into a buffer sized for the worst
 * case and shrink it to the length used. Malformed input is carried over as units and does not
 * stop the conversion.
 */
#include "text/utf.h"

#include <cstdint>

#include "text/ansi_code_page.h"

namespace {

constexpr bool IsContinuation(unsigned char byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

// Without a zero, find gives npos and substr keeps the whole text.
std::string_view UpToZero(std::string_view text) {
  return text.substr(0, text.find('\0'));
}
std::u16string_view UpToZero(std::u16string_view text) {
  return text.substr(0, text.find(u'\0'));
}

// A four-byte sequence for U+10000..U+10FFFF starting at `at`, or 0.
std::uint32_t FourByteCode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  // The bounds check stands before the reads of bytes 1 to 3, so a sequence cut off by the end
  // gives 0.
  if (byte(0) < 0xF0 || byte(0) > 0xF4 || at + 3 >= text.size() || !IsContinuation(byte(1)) ||
      !IsContinuation(byte(2)) || !IsContinuation(byte(3))) {
    return 0;
  }
  const std::uint32_t code = ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) |
                             ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
  // Turns down overlong forms (F0 80 80 80 gives 0) and values past the last code point (F4 90 80
  // 80 gives 0x110000).
  return code >= 0x10000 && code <= 0x10FFFF ? code : 0;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t code) {
  char bytes[4];
  out.append(bytes, EncodeUtf8(code, bytes));
}

std::string Utf16ToUtf8(std::u16string_view text) {
  text = UpToZero(text);
  // Three bytes per unit suffice: a surrogate pair needs four bytes for its two units.
  std::string out(3 * text.size(), '\0');
  std::size_t length = 0;
  for (std::size_t i = 0; i < text.size();)
    length += EncodeUtf8(NextCodePoint(text, i), out.data() + length);
  out.resize(length);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  text = UpToZero(text);
  std::u16string out;
  if (text.size() <= 1) {
    if (!text.empty()) {
      out.push_back(AnsiCodePageUnit(static_cast<unsigned char>(text[0])));
    }
    return out;
  }
  // No byte gives more than one unit, and four bytes give two.
  out.resize(text.size());
  std::size_t length = 0;
  const auto byte = [&](std::size_t i) {
    // Zero is no continuation byte, so a sequence cut off at the end fails its test without a read
    // past the text.
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned b = byte(i);
    char16_t unit;
    if (b < 0x80) {
      unit = static_cast<char16_t>(b);
      i += 1;
    } else if (const std::uint32_t code = FourByteCode(text, i); code != 0) {
      // U+1F3F0 less 0x10000 is 0xF3F0, which gives the units 0xD83C and 0xDFF0.
      out[length++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out[length++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
      i += 4;
      continue;
    } else if (b >= 0xE0 && IsContinuation(byte(i + 1)) && IsContinuation(byte(i + 2))) {
      unit = static_cast<char16_t>(((b & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) |
                                   (byte(i + 2) & 0x3F));
      i += 3;
    } else if (b >= 0xC0 && b <= 0xDF && IsContinuation(byte(i + 1))) {
      unit = static_cast<char16_t>(((b & 0x1F) << 6) | (byte(i + 1) & 0x3F));
      i += 2;
    } else {
      unit = static_cast<char16_t>(b);
      i += 1;
    }
    if (unit == 0) {
      break;  // an overlong form of zero ends the string
    }
    out[length++] = unit;
  }
  out.resize(length);
  return out;
}
