#include "pois/storable_text.h"

namespace {

// The longest text shown in a message, in bytes.
constexpr std::size_t kShownBytes = 60;

}  // namespace

std::string Shown(std::string_view text) {
  if (text.size() <= kShownBytes)
    return "\"" + std::string(text) + "\"";
  std::size_t cut = kShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + std::string(text.substr(0, cut)) + "...\"";
}
