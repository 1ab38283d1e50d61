#include "xml/xml_text_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "text/utf.h"

namespace {

// The longest form of one unit: "&amp;".
constexpr std::size_t kMaxBytesPerUnit = 5;

template <std::size_t N>
char* Put(char* at, const char (&text)[N]) {
  std::memcpy(at, text, N - 1);
  return at + N - 1;
}

// The ASCII units written as they are: all but the zero that ends the text,
// "&", "<", ">" and the carriage return.
constexpr auto kPlainAscii = [] {
  std::array<bool, 0x80> plain{};
  for (std::size_t unit = 1; unit < plain.size(); ++unit)
    plain[unit] = unit != '&' && unit != '<' && unit != '>' && unit != '\r';
  return plain;
}();

// Not a printable ASCII unit written as it is (one of "&", "<" and ">", or
// outside U+0020 to U+007E); tested without branches.
constexpr unsigned IsWrittenOtherwise(char16_t unit) {
  return (static_cast<char16_t>(unit - 0x20) >= 0x5F) | (unit == u'&') | (unit == u'<') |
         (unit == u'>');
}

}  // namespace

void AppendXmlText(BufferedOutput& out, std::u16string_view text) {
  // Long texts go in slices, each fitting the output block; a slice does not
  // end between the two halves of a surrogate pair.
  constexpr std::size_t kSlice = BufferedOutput::kCapacity / kMaxBytesPerUnit - 1;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = std::min(text.size(), i + kSlice);
    if (end < text.size() && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
      ++end;
    char* at = out.Reserve(kMaxBytesPerUnit * (end - i));
    while (i < end) {
      // Eight units at a time while they are printable ASCII to be written
      // as they are: tested side by side, written as eight bytes.
      while (end - i >= 8) {
        char16_t units[8];
        std::memcpy(units, text.data() + i, sizeof units);
        unsigned other = 0;
        for (std::size_t j = 0; j < 8; ++j) other |= IsWrittenOtherwise(units[j]);
        if (other != 0)
          break;
        char bytes[8];
        for (std::size_t j = 0; j < 8; ++j) bytes[j] = static_cast<char>(units[j]);
        std::memcpy(at, bytes, sizeof bytes);
        at += sizeof bytes;
        i += 8;
      }
      // One unit at a time up to the next eight.
      const std::size_t stop = std::min(end, i + 8);
      while (i < stop) {
        const char16_t unit = text[i];
        if (unit < 0x80 && kPlainAscii[unit]) {
          *at++ = static_cast<char>(unit);
          ++i;
          continue;
        }
        if (unit >= 0x80) {
          at += EncodeUtf8(NextCodePoint(text, i), at);
          continue;
        }
        ++i;
        switch (unit) {
          case u'&':
            at = Put(at, "&amp;");
            break;
          case u'<':
            at = Put(at, "&lt;");
            break;
          case u'>':
            at = Put(at, "&gt;");
            break;
          case u'\r':
            // Every XML reader turns a raw CR into a line feed.
            at = Put(at, "&#13;");
            break;
          case 0:
            out.Commit(at);
            return;
          default:
            *at++ = static_cast<char>(unit);
        }
      }
    }
    out.Commit(at);
  }
}
