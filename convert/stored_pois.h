#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "codec/poi_label.h"
#include "convert/kml_pois.h"
#include "db/poi_database.h"

// The groups and POIs an import finds in igo.db, every row of both tables,
// read as mode d reads them, so that they can be told apart from what the
// document holds: the texts as mode d writes them and the XML reader gives
// them back (characters XML cannot carry as U+FFFD, without the white space
// in front, which the reader skips, an absent text as an empty one) and the
// positions rounded to its 6 decimals. The DATA of every POI is kept, byte for byte, in one
// block.
class StoredPoiTables {
 public:
  struct Group {
    std::int32_t rowId = 0;
    std::u16string name;  // as igo.kml gives it back
  };

  struct Poi {
    std::int32_t rowId = 0;
    std::int32_t groupIndex = 0;  // as the record holds it
    std::uint32_t flags = 0;
    KmlPois::MicroPosition written;
    std::uint64_t nameHash = 0;  // of the UTF-8 texts as written to igo.kml
    std::uint64_t descriptionHash = 0;
    std::uint32_t dataBlock = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t dataSize = 0;
  };

  // Reads both tables (a missing table as an empty one); 0, or the
  // database's status.
  int Load(PoiDatabase& database);

  const std::vector<Group>& groups() const { return groups_; }
  const std::vector<Poi>& pois() const { return pois_; }

  // Whether mode d writes the POI into igo.kml: its group exists and it is
  // neither hidden nor deleted.
  bool Shown(const Poi& poi) const;
  // Its group exists.
  bool HasGroup(const Poi& poi) const {
    return poi.groupIndex >= 0 && poi.groupIndex < static_cast<std::int32_t>(groups_.size());
  }

  std::span<const std::uint8_t> Data(const Poi& poi) const {
    return {blocks_[poi.dataBlock].bytes.get() + poi.dataOffset, poi.dataSize};
  }
  // The name and description as mode d writes them, in UTF-8.
  void Utf8Texts(const Poi& poi, std::string& name, std::string& description) const;

  static std::uint64_t Hash(std::string_view utf8);

 private:
  std::vector<Group> groups_;
  std::vector<Poi> pois_;
  // The DATA blobs, one after the other in blocks of 1 MiB (or of one blob
  // when it is larger): no block is ever moved.
  struct Block {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    std::size_t used = 0;
  };
  void Keep(Poi& poi, const std::uint8_t* data, std::uint32_t size);
  std::vector<Block> blocks_;
};
