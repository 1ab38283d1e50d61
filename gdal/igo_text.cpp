#include "gdal/igo_text.h"

#include "pois/storable_text.h"
#include "text/utf.h"
#include "xml/xml_safe_texts.h"

std::string ShownText(std::span<char16_t> units) {
  XmlTextRepair repair;  // no warning: mode d, which writes the text so, warns of it
  repair.Repair(units, "");
  return Utf16ToUtf8(std::u16string_view(units.data(), units.size()));
}

std::string ShownText(std::u16string units) {
  return ShownText(std::span<char16_t>(units.data(), units.size()));
}

std::u16string StoredText(std::string_view utf8, const std::string& what, Messages& messages) {
  return Storable(
      Utf8ToUtf16(utf8), [&what] { return what; }, messages);
}
