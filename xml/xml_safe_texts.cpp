/*
 * Replaces characters in place and gathers the names of the changed texts in changed_ for one
 * warning. Nothing clears changed_, so an object serves one record: Repair for each text, then
 * Warn.
 */
#include "xml/xml_safe_texts.h"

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

void XmlTextRepair::Warn(const char* record, std::int32_t rowId, Messages& messages) const {
  if (changed_.empty())
    return;
  // The " and " that Repair puts between names tells plural from singular: "name and description"
  // hold, "name" holds.
  messages.Warning(std::string(record) + " with row ID " + std::to_string(rowId) + ": its " +
                   changed_ + (changed_.find(" and ") != std::string::npos ? " hold" : " holds") +
                   " characters that XML 1.0 cannot carry, written as U+FFFD");
}
