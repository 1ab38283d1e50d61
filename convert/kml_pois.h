#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/poi_label.h"

// The POIs a walk of a KML document finds, held compactly until they are
// stored: a few numbers each, and their texts as views into the decoded KML
// text, which must outlive the list. A text that had to be cut is kept in its
// stored UTF-16 form in one block for all of them.
class KmlPois {
 public:
  // A POI's name or description.
  struct Text {
    const char* utf8 = nullptr;  // null: no text, or one that was cut
    std::uint32_t size = 0;      // bytes of UTF-8, or units of a cut text
    std::uint32_t cut = 0;       // 0, or 1 + where the cut text starts
  };

  // A text as it stands; `utf8` null for none.
  static Text View(const char* utf8, std::size_t size) {
    return {utf8, static_cast<std::uint32_t>(size), 0};
  }
  // A cut text, copied in.
  Text Cut(std::u16string_view stored);

  void Reserve(std::size_t count) { pois_.reserve(count); }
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

  std::vector<Poi> pois_;
  std::u16string cutTexts_;
};
