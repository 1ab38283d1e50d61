#include "convert/xml_text_writer.h"

#include <algorithm>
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
      const char16_t unit = text[i];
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
    out.Commit(at);
  }
}
