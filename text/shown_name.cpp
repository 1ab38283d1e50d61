/*
 * Turns a name of arbitrary bytes into one line of valid UTF-8 without control characters.
 * ShownName takes the name from the front, writing an escape or a whole character at each step,
 * and Utf8Length decides which longer sequences may be copied. A backslash in the name is copied
 * unchanged, so the result cannot always be turned back.
 */
#include "text/shown_name.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 character at the start of `text` (shortest
// form, no surrogate, at most U+10FFFF), or 0.
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // The text must not be empty, as its first byte is read unchecked.
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // These bounds hold for the second byte only: after 0xE0 a byte below 0xA0 would be an overlong
  // form, after 0xED one above 0x9F a surrogate.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high)
    return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF)
      return 0;
  }
  return length;
}

void AppendEscape(std::string& out, unsigned char byte) {
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  out += escape;
}

}  // namespace

std::string ShownName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const auto byte = static_cast<unsigned char>(name.front());
    std::size_t length = 1;
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendEscape(out, byte);
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if ((length = Utf8Length(name)) != 0) {
      if (byte == 0xC2 && static_cast<unsigned char>(name[1]) < 0xA0) {
        // A C1 control character (U+0080 to U+009F).
        AppendEscape(out, byte);
        AppendEscape(out, static_cast<unsigned char>(name[1]));
      } else {
        out.append(name.substr(0, length));
      }
    } else {
      // The failed test left length at 0, which would repeat this byte forever.
      length = 1;
      AppendEscape(out, byte);
    }
    name.remove_prefix(length);
  }
  return out;
}
