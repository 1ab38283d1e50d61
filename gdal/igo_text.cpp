#include "gdal/igo_text.h"

#include <cpl_error.h>

#include "codec/record_string.h"
#include "text/utf.h"
#include "xml/xml_safe_texts.h"

std::string ShownText(std::span<char16_t> units) {
  XmlTextRepair repair;  // the driver's warnings are GDAL's, and it warns of nothing here
  repair.Repair(units, "");
  return Utf16ToUtf8(std::u16string_view(units.data(), units.size()));
}

std::string ShownText(std::u16string units) {
  return ShownText(std::span<char16_t>(units.data(), units.size()));
}

std::u16string StoredText(std::string_view utf8, const std::string& what) {
  std::u16string units = Utf8ToUtf16(utf8);
  if (units.size() <= kMaxRecordStringUnits)
    return units;
  CPLError(CE_Warning, CPLE_AppDefined, "%s is longer than %zu UTF-16 units, cut", what.c_str(),
           kMaxRecordStringUnits);
  return std::u16string(StoredRecordText(units));
}
