/*
 * Repairs the loaded group and POI texts in place, so it has to run before they are written out.
 * Each record collects the names of its changed texts in a string, and a non-empty string leads to
 * its warning.
 */
#include "convert/xml_safe_texts.h"

#include <cstdio>
#include <optional>
#include <string>

#include "app/globals.h"
#include "text/xml_chars.h"

namespace {

// Replaces in one text; the name of the text joins `changed` when it held
// anything to replace.
void Repair(std::optional<std::u16string>& text, const char* what, std::string& changed) {
  // An absent text stays absent and is not reported.
  if (!text || IsXmlText(*text))
    return;
  ReplaceNonXmlCharacters(*text);
  // With both texts of a POI changed this gives "name and description"; Warn looks for " and " to
  // choose the plural verb.
  changed += changed.empty() ? what : std::string(" and ") + what;
}

void Warn(const char* record, std::int32_t rowId, const std::string& changed) {
  std::fprintf(stderr,
               "igoconv: warning: %s with row ID %d: its %s %s characters that XML 1.0 cannot "
               "carry, written as U+FFFD\n",
               record, rowId, changed.c_str(),
               changed.find(" and ") != std::string::npos ? "hold" : "holds");
}

}  // namespace

void ReplaceNonXmlTexts() {
  for (auto& group : gGroups) {
    std::string changed;
    Repair(group->name, "name", changed);
    if (!changed.empty())
      Warn("group", group->rowId, changed);
  }
  for (auto& label : gLabels) {
    if (label->groupIndex < 0)
      continue;  // belongs to no group: not written
    std::string changed;
    Repair(label->name, "name", changed);
    Repair(label->description, "description", changed);
    if (!changed.empty())
      Warn("POI", label->rowId, changed);
  }
}
