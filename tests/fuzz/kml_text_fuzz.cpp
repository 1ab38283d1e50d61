// Feeds arbitrary bytes, as the content of igo.kml, through the KMZ archive
// reader and the encoding conversion, then parses what comes out.
// Run: kml_text_fuzz tests/fuzz/corpus/kml_text

#include <cstddef>
#include <cstdint>
#include <string>

#include "kml/kml_text.h"
#include "xml/xml_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KmlText text;
  text.bytes.assign(reinterpret_cast<const char*>(data), size);
  text.label = "igo.kml";
  std::string why;
  if (PrepareKmlText(text, why) == 0) {
    if (why.empty())
      __builtin_trap();
    return 0;
  }
  XmlDocument document;
  if (document.Parse(std::string_view(text.bytes)) == 0 &&
      document.errorOffset() > text.bytes.size())
    __builtin_trap();
  return 0;
}
