#pragma once

#include <span>
#include <string>
#include <string_view>

#include "text/messages.h"

// The texts of igo.db as the layers show them and as they are stored.

// A text of a record as mode d writes it, in UTF-8: each character that XML
// 1.0 cannot carry becomes U+FFFD (as in igo.kml, so that both show the
// same text). The units are repaired in place.
std::string ShownText(std::span<char16_t> units);
std::string ShownText(std::u16string units);

// A text given to the driver (UTF-8) as a record stores it, cut as an import
// cuts it (see pois/storable_text.h); a longer one is cut with a warning
// through `messages` naming `what` ("the name of a new POI").
std::u16string StoredText(std::string_view utf8, const std::string& what, Messages& messages);
