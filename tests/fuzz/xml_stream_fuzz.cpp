// Differential target: the stream reader and the tree reader on the same
// bytes must report the same elements with the same subtrees, or the same
// failure at the same place. The first byte chooses how the stream reader's
// source cuts the rest into chunks and how large its window is.
//
// Both read CR LF and a lone CR as LF, refuse a NUL before the end of the
// root and an element after it, and pass over the rest of what follows the
// root. Both end processing instructions at "?>" (cut out of a text inside
// an element), refuse attribute values without quotes and attributes
// repeated in a tag at the same place, and report a document cut short at
// its end.
//
// Run: xml_stream_fuzz tests/fuzz/corpus/xml

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "../support/xml_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const unsigned shape = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::size_t chunk = 1 + (shape & 0x0F);
  const std::size_t window = 16 + ((shape >> 4) * 7);
  std::size_t at = 0;
  XmlStreamReader reader(
      [&](std::span<char> out) -> std::ptrdiff_t {
        const std::size_t n = std::min({chunk, out.size(), text.size() - at});
        std::memcpy(out.data(), text.data() + at, n);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
      },
      window);
  const std::string stream = xmlreaders::StreamResult(reader);
  const std::string tree = xmlreaders::TreeResult(text);
  if (stream != tree) {
    std::fprintf(stderr, "stream: %s\ntree:   %s\n", stream.c_str(), tree.c_str());
    __builtin_trap();
  }
  return 0;
}
