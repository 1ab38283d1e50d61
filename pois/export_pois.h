#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The POIs that mode d writes, held compactly and already sorted by group:
// each group's POIs, in table order, lie one after the other in a few large
// blocks together with their texts. A million POIs thus cost a few thousand
// heap blocks instead of three each, and the writer reads every block from
// start to end instead of jumping through memory.

// One POI as the document shows it. The texts are views into the store (or
// into the caller's units when adding); an absent text is std::nullopt.
struct ExportPoi {
  std::int32_t rowId = 0;
  std::int32_t longitude = 0;
  std::int32_t latitude = 0;
  std::optional<std::u16string_view> name;
  std::optional<std::u16string_view> description;
};

// The POIs of one group in the order they were added.
class PoiBucket {
 public:
  // Texts of at most 65534 units.
  void Add(const ExportPoi& poi);

  // Calls visit(const ExportPoi&) for each POI in order.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const Block& block : blocks_) {
      std::size_t at = 0;
      while (at < block.used) {
        const char16_t* entry = block.units.get() + at;
        Header header;
        std::memcpy(&header, entry, sizeof header);
        const char16_t* units = entry + kHeaderUnits;
        ExportPoi poi{header.rowId, header.longitude, header.latitude, {}, {}};
        if (header.nameLength != kAbsent)
          poi.name.emplace(units, header.nameLength);
        if (header.descriptionLength != kAbsent)
          poi.description.emplace(units + Units(header.nameLength), header.descriptionLength);
        visit(static_cast<const ExportPoi&>(poi));
        at += EntrySize(header);
      }
    }
  }

  std::size_t Count() const { return count_; }

 private:
  static constexpr std::uint16_t kAbsent = 0xFFFF;
  struct Header {
    std::int32_t rowId;
    std::int32_t longitude;
    std::int32_t latitude;
    std::uint16_t nameLength;  // kAbsent for no text
    std::uint16_t descriptionLength;
  };
  static constexpr std::size_t kHeaderUnits = sizeof(Header) / sizeof(char16_t);
  // Entries are stored as UTF-16 units: the header's bytes, then the texts.
  struct Block {
    std::unique_ptr<char16_t[]> units;
    std::size_t size = 0;  // in units
    std::size_t used = 0;
  };

  static std::size_t Units(std::uint16_t length) { return length == kAbsent ? 0 : length; }
  // In units: the header, then both texts, padded to an even number of units.
  static std::size_t EntrySize(const Header& header) {
    const std::size_t units =
        kHeaderUnits + Units(header.nameLength) + Units(header.descriptionLength);
    return (units + 1) & ~std::size_t{1};
  }

  std::vector<Block> blocks_;
  std::size_t units_ = 0;  // in all blocks
  std::size_t count_ = 0;
};
