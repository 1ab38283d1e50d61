#include "pois/export_pois.h"

#include <algorithm>
#include <memory>

namespace {

// A new block holds at least the entry that needs it and grows with the
// group: a quarter of what the group holds so far, within these bounds. The
// unused end of a group's last block is thus small against the group.
constexpr std::size_t kFirstBlock = 128;  // units
constexpr std::size_t kLargestBlock = std::size_t{1} << 19;

// A block whose units are left as they are: each is written before it is
// read. (The web build's C++ library has no make_unique_for_overwrite.)
std::unique_ptr<char16_t[]> UnsetUnits(std::size_t count) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
  return std::make_unique_for_overwrite<char16_t[]>(count);
#else
  return std::unique_ptr<char16_t[]>(new char16_t[count]);
#endif
}

}  // namespace

void PoiBucket::Add(const ExportPoi& poi) {
  const auto length = [](const std::optional<std::u16string_view>& text) {
    return text ? static_cast<std::uint16_t>(std::min<std::size_t>(text->size(), kAbsent - 1))
                : kAbsent;
  };
  const Header header{poi.rowId, poi.longitude, poi.latitude, length(poi.name),
                      length(poi.description)};
  const std::size_t size = EntrySize(header);
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < size) {
    const std::size_t blockSize =
        std::max(size, std::clamp(units_ / 4, kFirstBlock, kLargestBlock));
    blocks_.push_back({UnsetUnits(blockSize), blockSize, 0});
    units_ += blockSize;
  }
  Block& block = blocks_.back();
  char16_t* entry = block.units.get() + block.used;
  std::memcpy(entry, &header, sizeof header);
  char16_t* units = entry + kHeaderUnits;
  const std::size_t nameUnits = Units(header.nameLength);
  std::copy_n(poi.name ? poi.name->data() : nullptr, nameUnits, units);
  std::copy_n(poi.description ? poi.description->data() : nullptr, Units(header.descriptionLength),
              units + nameUnits);
  block.used += size;
  ++count_;
}
