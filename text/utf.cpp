#include "text/utf.h"

#include <cstdint>

#include "text/ansi_code_page.h"

namespace {

constexpr bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}
constexpr bool IsContinuation(unsigned char byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

std::string_view UpToZero(std::string_view text) {
  return text.substr(0, text.find('\0'));
}
std::u16string_view UpToZero(std::u16string_view text) {
  return text.substr(0, text.find(u'\0'));
}

void AppendUnit(std::string& out, char16_t unit) {
  if (unit < 0x80) {
    out.push_back(static_cast<char>(unit));
  } else if (unit < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
    out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
  }
}

void AppendPair(std::string& out, char16_t high, char16_t low) {
  const std::uint32_t code = 0x10000 + ((std::uint32_t{high} - 0xD800) << 10) + (low - 0xDC00);
  out.push_back(static_cast<char>(0xF0 | (code >> 18)));
  out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
}

// A four-byte sequence for U+10000..U+10FFFF starting at `at`, or 0.
std::uint32_t FourByteCode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  if (byte(0) < 0xF0 || byte(0) > 0xF4 || at + 3 >= text.size() || !IsContinuation(byte(1)) ||
      !IsContinuation(byte(2)) || !IsContinuation(byte(3))) {
    return 0;
  }
  const std::uint32_t code = ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) |
                             ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
  return code >= 0x10000 && code <= 0x10FFFF ? code : 0;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  text = UpToZero(text);
  std::string out;
  out.reserve(3 * text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      AppendPair(out, unit, text[i + 1]);
      ++i;
    } else {
      AppendUnit(out, unit);
    }
  }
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
  out.reserve(text.size());
  const auto byte = [&](std::size_t i) {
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
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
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
    out.push_back(unit);
  }
  return out;
}
