#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/poi_database.h"
#include "pois/import_status.h"
#include "text/messages.h"

// Edits made to single POIs, as a map editor makes them: a stored POI's
// name, description, position or group changed, a POI deleted, a POI or a
// group added. They are applied to the POI tables all or nothing, each as
// the update of an import applies the same edit: an edited POI keeps its
// row, every field but those edited and the bytes of its record that they
// do not touch; a POI that only changes group keeps its record but for the
// group index; a new POI or group gets the defaults of a new record and a
// row ID after the largest the table held; nothing else of either table
// changes.
class PoiEdits {
 public:
  // Changes of one stored POI: each field given replaces the stored one.
  struct Change {
    std::int32_t rowId = 0;
    std::optional<std::string> name;         // UTF-8
    std::optional<std::string> description;  // UTF-8
    // As the coordinates element of a KML placemark holds it:
    // "longitude,latitude" in degrees.
    std::optional<std::string> position;
    std::optional<std::int32_t> group;  // a group index (see AddGroup)
  };
  struct NewPoi {
    std::int32_t group = 0;
    std::string name;
    std::string description;
    std::string position;
  };

  void Clear() { *this = PoiEdits(); }

  void Edit(Change change) { changes_.push_back(std::move(change)); }
  void Delete(std::int32_t rowId) { deletions_.push_back(rowId); }
  void Add(NewPoi poi) { newPois_.push_back(std::move(poi)); }
  // A new group named `name`; returns its place among the new groups. The
  // new groups follow the stored ones: a table of N groups gives the first
  // new group the index N.
  std::int32_t AddGroup(std::string name) {
    newGroups_.push_back(std::move(name));
    return static_cast<std::int32_t>(newGroups_.size()) - 1;
  }

  bool Empty() const {
    return changes_.empty() && deletions_.empty() && newPois_.empty() && newGroups_.empty();
  }

  const std::vector<Change>& changes() const { return changes_; }
  const std::vector<std::int32_t>& deletions() const { return deletions_; }
  const std::vector<NewPoi>& newPois() const { return newPois_; }
  const std::vector<std::string>& newGroups() const { return newGroups_; }

 private:
  std::vector<Change> changes_;
  std::vector<std::int32_t> deletions_;
  std::vector<NewPoi> newPois_;
  std::vector<std::string> newGroups_;
};

// Applies `edits` to the POI tables of `database` (open for writing) in one
// transaction; after any failure (a row ID or group index that names
// nothing, a position that is not one, a failed statement) says why through
// `messages` and leaves the tables as they were. A text longer than a
// record holds is cut, with a warning.
ImportStatus ApplyPoiEdits(PoiDatabase& database, const PoiEdits& edits, Messages& messages);
