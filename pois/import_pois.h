#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "codec/poi_label.h"
#include "pois/coordinates.h"

// The POIs that the walk of a document (KML, KMZ or GPX) finds, held
// compactly until they are stored: a few numbers each, and their texts
// copied one after the other into one block of UTF-8 for all of them. A text
// that had to be cut is kept in its stored UTF-16 form in another block.
class DocumentPois {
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

  // Forgets every POI and every folder without POIs.
  void Clear();
  // What was added up to now, and forgetting what was added since.
  struct Mark {
    std::size_t pois = 0;
    std::size_t texts = 0;
    std::size_t cutTexts = 0;
    std::size_t foldersWithoutPois = 0;
  };
  Mark Marked() const {
    return {pois_.size(), texts_.size(), cutTexts_.size(), foldersWithoutPois_.size()};
  }
  void Truncate(const Mark& mark);

  // A position as the document writes it, in millionths of a degree (see
  // FixedToMicrodegrees), or in units of the record (see PositionsExact); it
  // tells whether a POI stands where a stored one does.
  struct MicroPosition {
    std::int32_t longitude = 0;
    std::int32_t latitude = 0;
    bool operator==(const MicroPosition&) const = default;
    // The position with 180 degrees west written as 180 degrees east: the
    // same meridian, which a GPX file can only write as west.
    static MicroPosition Of(std::int64_t longitude, std::int64_t latitude) {
      constexpr std::int64_t kWest = -180'000'000;
      return {static_cast<std::int32_t>(longitude == kWest ? -kWest : longitude),
              static_cast<std::int32_t>(latitude)};
    }
    // The same in units of the record, for documents that write every unit.
    static MicroPosition OfUnits(std::int32_t longitude, std::int32_t latitude) {
      constexpr std::int32_t kWest = -180 * 8388608;
      return {longitude == kWest ? -kWest : longitude, latitude};
    }
  };

  // Adds a POI with a randomValue drawn now; `name` without text stays
  // without, `description` without text becomes empty. Its position as
  // written is `written`, or without it the fixed-point one rounded to 6
  // decimals.
  void Add(std::int32_t groupIndex, const Text& name, const Text& description,
           std::int32_t longitude, std::int32_t latitude);
  void Add(std::int32_t groupIndex, const Text& name, const Text& description,
           std::int32_t longitude, std::int32_t latitude, const MicroPosition& written);
  // A position read from a document: as written when it was decimal.
  void Add(std::int32_t groupIndex, const Text& name, const Text& description,
           const KmlCoordinates& position);

  // A folder of the document that holds no POI of its own: its full name (as
  // a group would be named), and whether it holds nothing at all (no folder
  // either). Any such folder keeps a stored group of that name; an empty one
  // is an empty group of its own.
  struct FolderWithoutPois {
    std::u16string fullName;
    bool empty = true;
    bool operator==(const FolderWithoutPois&) const = default;
  };
  void AddFolderWithoutPois(std::u16string fullName, bool empty) {
    foldersWithoutPois_.push_back({std::move(fullName), empty});
  }
  const std::vector<FolderWithoutPois>& FoldersWithoutPois() const { return foldersWithoutPois_; }

  // Whether the document's format can show a group without POIs (a KML
  // folder can; GPX waypoints cannot).
  void SetShowsGroupsWithoutPois(bool shows) { showsGroupsWithoutPois_ = shows; }
  bool ShowsGroupsWithoutPois() const { return showsGroupsWithoutPois_; }
  // Whether positions are compared in units of the record (a document that
  // writes every unit, GPX with 8 decimals) rather than as 6 decimals. Set
  // before the first POI is added.
  void SetPositionsExact(bool exact) { positionsExact_ = exact; }
  bool PositionsExact() const { return positionsExact_; }

  std::int32_t Count() const { return static_cast<std::int32_t>(pois_.size()); }
  // Makes `label` the new record of POI `index`, its texts in UTF-16.
  void Fill(std::int32_t index, PoiLabel& label) const;

  std::int32_t GroupIndex(std::int32_t index) const { return At(index).groupIndex; }
  MicroPosition Written(std::int32_t index) const { return At(index).written; }
  // The name and the description as they will be stored, in UTF-8; an
  // absent name is empty.
  void Utf8Texts(std::int32_t index, std::string& name, std::string& description) const;

 private:
  struct Poi {
    std::int32_t groupIndex;
    std::uint32_t randomValue;
    std::int32_t longitude;
    std::int32_t latitude;
    MicroPosition written;
    Text name;
    Text description;
  };

  const Poi& At(std::int32_t index) const { return pois_[static_cast<std::size_t>(index)]; }
  std::u16string Utf16(const Text& text) const;
  void Utf8(const Text& text, std::string& out) const;

  std::deque<Poi> pois_;  // grows without moving what it holds
  std::string texts_;
  std::u16string cutTexts_;
  std::vector<FolderWithoutPois> foldersWithoutPois_;
  bool showsGroupsWithoutPois_ = true;
  bool positionsExact_ = false;
};
