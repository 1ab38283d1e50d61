// Feeds arbitrary bytes to the XML reader and walks the tree it builds.
// Run: xml_fuzz tests/fuzz/corpus/xml

#include <cstddef>
#include <cstdint>
#include <vector>

#include "xml/xml_document.h"

namespace {

// Touches every node iteratively, so that the sanitizers see each name and
// text.
std::size_t Walk(const XmlNode& root) {
  std::size_t bytes = 0;
  std::vector<const XmlNode*> pending = {&root};
  while (!pending.empty()) {
    const XmlNode* node = pending.back();
    pending.pop_back();
    for (char c : node->name()) {
      bytes += static_cast<unsigned char>(c) != 0;
    }
    if (const auto text = node->text()) {
      for (char c : *text) {
        bytes += static_cast<unsigned char>(c) != 0;
      }
    }
    for (const XmlNode* child = node->firstChild(); child != nullptr;
         child = child->nextSibling()) {
      pending.push_back(child);
    }
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> buffer(data, data + size);
  buffer.push_back('\0');
  XmlDocument document;
  const int result = document.Parse(buffer.data());
  if (result == 1) {
    if (document.error() != nullptr) {
      __builtin_trap();
    }
    static_cast<void>(document.root()->FindChild("Folder"));
  } else if (document.error() == nullptr) {
    __builtin_trap();
  }
  static_cast<void>(Walk(*document.root()));
  return 0;
}
