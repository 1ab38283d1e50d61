// Differential target: the stream reader and the tree reader on the same
// bytes must report the same elements with the same subtrees, or the same
// failure at the same place. The first byte chooses how the stream reader's
// source cuts the rest into chunks and how large its window is.
//
// For now the tree reader reads CR, NUL and what follows the root element
// its own way (CR is not yet a line end there, the text ends at a NUL,
// nothing after the root is looked at), so inputs with a CR or a NUL, and
// those the stream reader refuses for an element after the root, are
// skipped. Remove these skips once the tree reader follows the same rules.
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
#include "text/xml_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const unsigned shape = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (text.find('\r') != std::string_view::npos || text.find('\0') != std::string_view::npos)
    return 0;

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
  if (reader.error() != nullptr && std::strcmp(reader.error(), xmlerror::kElementAfterRoot) == 0)
    return 0;
  const std::string tree = xmlreaders::TreeResult(text);
  if (stream != tree) {
    std::fprintf(stderr, "stream: %s\ntree:   %s\n", stream.c_str(), tree.c_str());
    __builtin_trap();
  }
  return 0;
}
