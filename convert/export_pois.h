#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

// The POIs that mode d writes, held compactly: the fields the document needs
// in one record each, stored in large blocks, and every text in a shared
// arena of UTF-16 units, so that a million POIs cost a few hundred blocks
// instead of three heap blocks each.

// A text in a TextArena; `present` is false for a record without the text.
struct ArenaText {
  std::uint32_t at = 0;
  std::uint16_t length = 0;
  bool present = false;
};

// UTF-16 texts of up to 255 units, appended in blocks of kBlockUnits units;
// a text never spans two blocks. Texts stay where they are while more are
// added.
class TextArena {
 public:
  static constexpr std::uint32_t kBlockBits = 20;
  static constexpr std::uint32_t kBlockUnits = std::uint32_t{1} << kBlockBits;
  static constexpr std::size_t kMaxText = 255;

  // Room for up to kMaxText units at the end of the arena; Commit then keeps
  // the first `length` of them as one text.
  char16_t* Reserve();
  ArenaText Commit(std::size_t length);

  std::u16string_view View(ArenaText text) const {
    if (!text.present)
      return {};
    return {blocks_[text.at >> kBlockBits].get() + (text.at & (kBlockUnits - 1)), text.length};
  }

 private:
  std::vector<std::unique_ptr<char16_t[]>> blocks_;
  std::uint32_t used_ = kBlockUnits;  // in the last block
};

struct ExportPoi {
  std::int32_t rowId = 0;
  std::int32_t groupIndex = 0;
  std::int32_t longitude = 0;
  std::int32_t latitude = 0;
  ArenaText name;
  ArenaText description;
};

struct ExportPoiList {
  std::deque<ExportPoi> pois;  // in table order
  TextArena texts;
};
