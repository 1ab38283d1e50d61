#pragma once

#include <string>
#include <string_view>

#include "codec/record_string.h"
#include "pois/import_pois.h"
#include "text/messages.h"
#include "text/utf.h"

// Texts of an import as they will be stored, and texts of the file as
// messages show them.

// A text for a message: quoted, at most 60 bytes without splitting a UTF-8
// sequence.
std::string Shown(std::string_view text);

// The stored form of a text: at most kMaxRecordStringUnits units, never
// splitting a surrogate pair. A warning through `messages` names what was
// cut; `what` makes that name only then.
template <typename Describe>
std::u16string Storable(std::u16string text, const Describe& what, Messages& messages) {
  if (text.size() <= kMaxRecordStringUnits)
    return text;
  messages.Warning(what() + " is longer than " + std::to_string(kMaxRecordStringUnits) +
                   " UTF-16 units, cut");
  return std::u16string(StoredRecordText(text));
}

// The same, with the name of what is cut given as a text.
inline std::u16string Storable(std::u16string text, const std::string& what, Messages& messages) {
  return Storable(
      std::move(text), [&what] { return what; }, messages);
}

// A text of a POI as it will be stored: `text` copied in when it fits,
// otherwise cut (see Storable).
template <typename Describe>
DocumentPois::Text StorableText(std::string_view text, const Describe& what, DocumentPois& pois,
                                Messages& messages) {
  // No UTF-8 text gives more UTF-16 units than it has bytes.
  if (text.size() <= kMaxRecordStringUnits)
    return pois.Keep(text);
  const std::u16string units = Utf8ToUtf16(text);
  if (units.size() <= kMaxRecordStringUnits)
    return pois.Keep(text);
  return pois.Cut(Storable(units, what, messages));
}
