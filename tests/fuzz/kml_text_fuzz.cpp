// Feeds arbitrary bytes, as the content of igo.kml, through the KMZ archive
// reader and the encoding conversion, then parses what comes out.
// Run: kml_text_fuzz tests/fuzz/corpus/kml_text

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "kml/kml_text.h"
#include "kml/kmz_archive.h"
#include "xml/xml_document.h"

namespace {

// The document of the file: out of the archive when it is one. False with
// `why` set when the archive cannot be read.
bool TakeDocument(std::string& bytes, std::string& why) {
  if (!LooksLikeZip(bytes))
    return true;
  KmzArchive archive;
  if (!archive.Open(bytes, why))
    return false;
  const std::optional<std::uint64_t> index = archive.FirstTopLevelKml();
  if (!index) {
    why = "no .kml entry";
    return false;
  }
  std::string document;
  if (!archive.Read(*index, document, why))
    return false;
  bytes = std::move(document);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  if (!TakeDocument(bytes, why) || !ConvertDocumentToUtf8(bytes, why)) {
    if (why.empty())
      __builtin_trap();
    return 0;
  }
  XmlDocument document;
  if (document.Parse(std::string_view(bytes)) == 0 && document.errorOffset() > bytes.size())
    __builtin_trap();
  return 0;
}
