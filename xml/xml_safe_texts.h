#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "text/messages.h"

// Makes the texts that mode d writes fit for XML 1.0: each character that
// XML 1.0 cannot carry becomes U+FFFD, with one warning per group or POI
// changed, naming its row ID. Without it a single such
// character makes the whole igo.kml unreadable.
class XmlTextRepair {
 public:
  // Replaces in place; `what` names the text in the warning ("name").
  void Repair(std::u16string& text, const char* what);
  void Repair(std::span<char16_t> text, const char* what);

  // The warning for the record, when any of its texts was changed.
  void Warn(const char* record, std::int32_t rowId, Messages& messages) const;

 private:
  std::string changed_;  // "name", "name and description"
};
