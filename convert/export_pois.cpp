/*
 * Appends texts to large blocks: Reserve finds room, the caller writes there, and Commit records
 * the text's place.
 */
#include "convert/export_pois.h"

char16_t* TextArena::Reserve() {
  if (kBlockUnits - used_ < kMaxText) {
    blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(kBlockUnits));
    used_ = 0;
  }
  return blocks_.back().get() + used_;
}

ArenaText TextArena::Commit(std::size_t length) {
  ArenaText text;
  // Reserve left used_ at no more than kBlockUnits - kMaxText, so the offset stays below the block
  // number's bits.
  text.at = (static_cast<std::uint32_t>(blocks_.size() - 1) << kBlockBits) | used_;
  text.length = static_cast<std::uint16_t>(length);
  text.present = true;
  used_ += static_cast<std::uint32_t>(length);
  return text;
}
