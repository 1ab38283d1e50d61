#pragma once

#include <cstdint>
#include <vector>

#include "codec/poi_group.h"
#include "db/ptr_list.h"
#include "pois/import_pois.h"
#include "pois/stored_pois.h"

// How the groups and POIs of a document (as a walk gives them: `groups`, and
// `pois` naming them by their index there) meet the rows of igo.db, so that
// an import updates the tables instead of replacing them. Independent of the
// document's format.
//
// Groups: a group of the document, then a folder of it without POIs, takes
// the first stored group of the same name (as mode d writes it) that no
// earlier one took. Stored groups taken keep their rows and their order; the
// document's other groups follow as new ones. Stored groups not taken are
// deleted, with all their POIs (unless the rules below keep them).
//
// POIs, each pass in document order, the first match winning:
//   1. unchanged: a stored POI that mode d writes, of the same group, with the
//      same name, description and position (as mode d writes them);
//   2. moved: the same, in another group;
//   3. edited: a stored POI of the same group that differs in exactly one of
//      name, description and position.
// Stored POIs that mode d writes and nothing matched are deleted; hidden and
// deleted ones stay with their group; POIs of a missing group go.
struct PoiMatching {
  enum Edit : std::uint8_t { kNone = 0, kName = 1, kDescription = 2, kPosition = 4 };
  static constexpr std::int32_t kNoMatch = -1;

  // Per stored group: its position after the import, or kNoMatch when it goes.
  std::vector<std::int32_t> storedGroupPosition;
  // Per group of the document: its position after the import, and the
  // stored group it takes (kNoMatch for a new one).
  std::vector<std::int32_t> groupPosition;
  std::vector<std::int32_t> groupStored;
  std::int32_t keptGroups = 0;
  // Per POI of the document: the stored POI it takes (kNoMatch for a new
  // one), and what was edited in it.
  std::vector<std::int32_t> poiStored;
  std::vector<std::uint8_t> poiEdit;
  // Per stored POI: whether a POI of the document took it.
  std::vector<bool> storedTaken;

  // Whether a stored POI not taken stays: hidden or deleted, in a group that
  // stays.
  bool StaysUntaken(const StoredPoiTables& stored, const StoredPoiTables::Poi& poi) const;
};

// What an import does with the stored rows the document does not name.
struct MatchRules {
  // Adding: every stored group and POI stays as it is; a POI of the document
  // is matched only unchanged in its group (pass 1), and one without a match
  // is new. Nothing is moved, edited or deleted.
  bool add = false;
  // The document cannot show a group without POIs (GPX waypoints): a stored
  // group that no group of the document takes stays, emptied of the POIs
  // the document no longer holds, rather than going.
  bool keepGroupsNotNamed = false;
};

PoiMatching MatchPois(const PtrList<PoiGroup>& groups, const KmlPois& pois,
                      const StoredPoiTables& stored, const MatchRules& rules = {});
