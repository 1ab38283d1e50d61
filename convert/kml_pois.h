#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "codec/poi_label.h"

// The POIs a walk of a KML document finds, held compactly until they are
// stored: a few numbers each, and their texts copied one after the other
// into one block of UTF-8 for all of them. A text that had to be cut is kept
// in its stored UTF-16 form in another block.
class KmlPois {
 public:
  // A POI's name or description: where it stands in one of the blocks.
  struct Text {
    std::uint64_t at = kNone;  // kNone: no text; else the offset in its block
    std::uint32_t size = 0;    // bytes of UTF-8, or units of a cut text
    bool cut = false;
  };
  static constexpr std::uint64_t kNone = UINT64_MAX;

  // A text as it stands, copied in.
  Text Keep(std::string_view utf8);
  // A cut text, copied in.
  Text Cut(std::u16string_view stored);

  // Forgets every POI.
  void Clear();
  // Adds a POI with a randomValue drawn now; `name` without text stays
  // without, `description` without text becomes empty.
  void Add(std::int32_t groupIndex, const Text& name, const Text& description,
           std::int32_t longitude, std::int32_t latitude);

  std::int32_t Count() const { return static_cast<std::int32_t>(pois_.size()); }
  // Makes `label` the new record of POI `index`, its texts in UTF-16.
  void Fill(std::int32_t index, PoiLabel& label) const;

 private:
  struct Poi {
    std::int32_t groupIndex;
    std::uint32_t randomValue;
    std::int32_t longitude;
    std::int32_t latitude;
    Text name;
    Text description;
  };

  std::u16string Utf16(const Text& text) const;

  std::deque<Poi> pois_;  // grows without moving what it holds
  std::string texts_;
  std::u16string cutTexts_;
};
