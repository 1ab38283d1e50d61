#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/poi_database.h"
#include "pois/import_pois.h"

// The groups and POIs an import finds in igo.db, every row of both tables,
// read as mode d reads them, so that they can be told apart from what the
// document holds: the texts as mode d writes them and the XML reader gives
// them back (characters XML cannot carry as U+FFFD, without the white space
// in front, which the reader skips, an absent text as an empty one) and the
// positions rounded to its 6 decimals. A POI's texts are kept as a 128-bit
// hash of their UTF-8 form only, so that a million POIs take little memory;
// the rows themselves stay in the database.
class StoredPoiTables {
 public:
  // A text by its hash: two independent 64-bit hashes of its UTF-8 bytes.
  struct TextHash {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    bool operator==(const TextHash&) const = default;
  };

  struct Group {
    std::int32_t rowId = 0;
    std::u16string name;  // as igo.kml gives it back
  };

  struct Poi {
    std::int32_t rowId = 0;
    std::int32_t groupIndex = 0;  // as the record holds it
    DocumentPois::MicroPosition written;
    TextHash name;
    TextHash description;
    bool shown = false;    // mode d writes it
    bool deleted = false;  // its flags say deleted (else, when not shown, hidden)
  };

  // Reads both tables (a missing table as an empty one); 0, or the
  // database's status. With `exactPositions` the positions are kept in
  // units of the record rather than as 6 decimals (see DocumentPois).
  int Load(PoiDatabase& database, bool exactPositions = false);

  const std::vector<Group>& groups() const { return groups_; }
  const std::vector<Poi>& pois() const { return pois_; }

  // Its group exists.
  bool HasGroup(const Poi& poi) const {
    return poi.groupIndex >= 0 && poi.groupIndex < static_cast<std::int32_t>(groups_.size());
  }

  static TextHash Hash(std::string_view utf8);

 private:
  std::vector<Group> groups_;
  std::vector<Poi> pois_;
};
