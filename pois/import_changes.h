#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What an import adds, changes and deletes, POI by POI, as a preview shows
// it before the import is applied.
struct ImportChanges {
  // A POI as the import leaves it: its row (0 for a new one), the name of
  // its group, its texts and its position (degrees * 2^23).
  struct Poi {
    std::int32_t rowId = 0;
    std::optional<std::u16string> group;
    std::optional<std::u16string> name;
    std::optional<std::u16string> description;
    std::int32_t longitude = 0;
    std::int32_t latitude = 0;
  };
  std::vector<Poi> added;
  std::vector<Poi> changed;
  std::vector<std::int32_t> deleted;  // row IDs

  void Clear() {
    added.clear();
    changed.clear();
    deleted.clear();
  }
};
