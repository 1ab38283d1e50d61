/*
 * Decodes character data in one pass from left to right, copying plain runs and replacing what
 * stands between them. DecodeCharacterData cuts out comments and instructions and hands the runs
 * to DecodeText, which asks WriteReference at each '&'. In place, the write position never passes
 * the read position, so no unread byte is overwritten.
 */
#include "xml/xml_references.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "text/utf.h"
#include "xml/xml_chars.h"
#include "xml/xml_tokens.h"

namespace {

struct NamedReference {
  std::string_view body;  // the text between '&' and ';' included
  char value;
};

constexpr std::array<NamedReference, 5> kNamed = {{
    {"amp;", '&'},
    {"lt;", '<'},
    {"gt;", '>'},
    {"quot;", '"'},
    {"apos;", '\''},
}};

constexpr std::uint32_t kMaxCode = 0x10FFFF;

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (hex && c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (hex && c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Decodes the reference that `text` (just behind an '&') begins: writes its
// value to `out`, moves `out` behind it and returns the number of bytes the
// reference takes after the '&', or nothing.
std::optional<std::size_t> WriteReference(char*& out, std::string_view text) {
  if (!text.starts_with('#')) {
    for (const auto& named : kNamed) {
      // Case counts: "&AMP;" matches nothing and stays as written.
      if (text.starts_with(named.body)) {
        *out++ = named.value;
        return named.body.size();
      }
    }
    return std::nullopt;
  }
  std::size_t at = 1;
  const bool hex = at < text.size() && text[at] == 'x';
  if (hex) {
    ++at;
  }
  const std::size_t firstDigit = at;
  std::uint32_t code = 0;
  for (; at < text.size(); ++at) {
    const int digit = DigitValue(text[at], hex);
    if (digit < 0) {
      break;
    }
    code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    // Tested after each digit so that code cannot overflow: at most 0x10FFFF * 16 + 15 =
    // 0x10FFFFF, which fits in 32 bits.
    if (code > kMaxCode) {
      return std::nullopt;
    }
  }
  if (at == firstDigit || at >= text.size() || text[at] != ';' || !IsXmlCodePoint(code)) {
    return std::nullopt;
  }
  // For "#233;" the loop stopped at index 4 with code 233; two bytes are written and 5 is
  // returned, the ';' included.
  out += EncodeUtf8(code, out);
  return at + 1;
}

}  // namespace

char* DecodeText(std::string_view raw, char* out) {
  while (!raw.empty()) {
    const std::size_t amp = raw.find('&');
    const std::size_t plain = amp == std::string_view::npos ? raw.size() : amp;
    // In place, source and target can overlap once a reference has shrunk the text, hence memmove;
    // until then nothing needs moving.
    if (out != raw.data())
      std::memmove(out, raw.data(), plain);
    out += plain;
    if (amp == std::string_view::npos) {
      return out;
    }
    // What a reference yields is not read again: "&amp;lt;" becomes "&lt;", not '<'.
    raw.remove_prefix(amp + 1);
    if (const auto length = WriteReference(out, raw)) {
      raw.remove_prefix(*length);
    } else {
      *out++ = '&';
    }
  }
  return out;
}

char* DecodeCharacterData(std::string_view raw, char* out) {
  using namespace xmltoken;
  while (!raw.empty()) {
    const std::size_t markup = raw.find('<');
    out = DecodeText(raw.substr(0, markup), out);
    if (markup == std::string_view::npos)
      break;
    const bool comment = raw.substr(markup).starts_with(kCommentOpen);
    const std::string_view close = comment ? kCommentClose : kInstructionClose;
    // The search starts behind the opening, whose characters must not count towards the closing.
    const std::size_t end =
        raw.find(close, markup + (comment ? kCommentOpen : kInstructionOpen).size());
    if (end == std::string_view::npos)
      break;
    raw.remove_prefix(end + close.size());
  }
  return out;
}
