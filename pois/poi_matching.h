#pragma once

#include <cstdint>
#include <string>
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
// Groups, for an update:
//   1. by name: a folder (a group of the document, or a folder of it without
//      POIs of its own) and the one stored group of the same name (as mode d
//      writes it); where one name has several folders or stored groups,
//      each folder takes the group whose shown POIs it holds most (the pairs
//      that share most first, ties in document and row order);
//   2. by content: a folder of another name that holds at least half of the
//      shown POIs of exactly one stored group not taken, and POIs of no
//      other, is that group renamed (its row stays, with its hidden and deleted POIs);
//   3. an empty folder takes the first stored group not taken that shows no
//      POI (empty, or only hidden and deleted POIs), renamed.
// Stored groups taken keep their rows and their order; the document's other
// groups follow as new ones, then its other empty folders as new empty
// groups. Stored groups not taken are deleted, with all their POIs (unless
// the rules below keep them). Adding takes, for each folder, the first
// stored group of the same name (in row order) that no other folder took.
//
// POIs, each pass in document order, the first match winning:
//   1. unchanged: a stored POI that mode d writes, of the same group, with the
//      same name, description and position (as mode d writes them);
//   2. moved: the same, in another group;
//   3. edited: a stored POI of the same group that differs in exactly one of
//      name, description and position;
//   4. moved and edited: a stored POI of another group that differs in
//      exactly one of them, when exactly one stored POI fits.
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
  // Stored groups taken by a folder of another name: the row stays, its
  // name becomes the folder's.
  struct Rename {
    std::int32_t storedGroup;
    std::u16string name;
  };
  std::vector<Rename> renames;
  // The empty folders of the document (by their index among the folders
  // without POIs) that become new groups, after the new groups with POIs.
  std::vector<std::int32_t> newEmptyFolders;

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

PoiMatching MatchPois(const PtrList<PoiGroup>& groups, const DocumentPois& pois,
                      const StoredPoiTables& stored, const MatchRules& rules = {});
