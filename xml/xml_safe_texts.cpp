#include "xml/xml_safe_texts.h"

#include <cstdio>
#include <string_view>

#include "xml/xml_chars.h"

void XmlTextRepair::Repair(std::span<char16_t> text, const char* what) {
  if (IsXmlText(std::u16string_view(text.data(), text.size())))
    return;
  ReplaceNonXmlCharacters(text);
  changed_ += changed_.empty() ? what : std::string(" and ") + what;
}

void XmlTextRepair::Repair(std::u16string& text, const char* what) {
  Repair(std::span<char16_t>(text.data(), text.size()), what);
}

void XmlTextRepair::Warn(const char* record, std::int32_t rowId) const {
  if (changed_.empty())
    return;
  std::fprintf(stderr,
               "igoconv: warning: %s with row ID %d: its %s %s characters that XML 1.0 cannot "
               "carry, written as U+FFFD\n",
               record, rowId, changed_.c_str(),
               changed_.find(" and ") != std::string::npos ? "hold" : "holds");
}
