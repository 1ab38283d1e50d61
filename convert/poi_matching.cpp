/*
 * Pairs the groups and POIs of an imported document with the rows already stored, giving each
 * stored row to at most one POI. Groups are paired by name first, because the POI passes compare
 * group indexes in the stored numbering. Three passes then go from strict to loose: all fields
 * equal, equal but for the group, and equal but for one field. Each pass builds hash tables over
 * the rows still free, looks the document's POIs up in them and marks what it takes, so the order
 * of the passes decides the result. A hash only nominates a row; the texts are compared in full
 * before it is taken.
 */
#include "convert/poi_matching.h"

#include <bit>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Ends a chain and marks an empty slot, so it can't serve as a row number. Inside PoiMatching the
// same name means something else: an edit value.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Every step can be undone, so two different inputs never give the same result. The mixing matters
// because Find uses only the low bits.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

// The result depends on the order of the calls, so both sides of a comparison must feed their
// fields in the same order.
std::uint64_t Combine(std::uint64_t seed, std::uint64_t value) {
  return Mix(seed ^ (value + 0x9E3779B97F4A7C15u + (seed << 6) + (seed >> 2)));
}

// Each half goes through uint32_t first; otherwise a negative latitude would be sign-extended over
// the longitude. Longitude 0 and latitude -1 give 0x00000000FFFFFFFF, not all ones.
std::uint64_t PositionHash(const KmlPois::MicroPosition& position) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(position.longitude)) << 32) |
         static_cast<std::uint32_t>(position.latitude);
}

// The stored POIs under a key, each key's in row order: an open-addressed
// table of chains through `next`. Rows taken since are skipped.
class RowChains {
 public:
  // Indexed by the stored row number, so `rows` counts all stored rows, not just the ones added.
  explicit RowChains(std::size_t rows) : next_(rows, kNone) {}

  // Must run before the first Add, since Find has no slots to index until then. The size is a
  // power of two, as the mask requires, and at least twice `keys`, so probing always meets an
  // empty slot: 9 keys ask for 18 slots and get 32.
  void Reserve(std::size_t keys) {
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(16, 2 * keys));
    slots_.assign(size, Slot{});
    mask_ = size - 1;
  }

  // Appends at the tail, so a chain keeps the order of the calls; the caller adds rows in
  // ascending order to make the lowest row come first. A row has one link and can therefore be in
  // a table only once.
  void Add(std::uint64_t key, std::uint32_t row) {
    Slot& slot = Find(key);
    if (slot.head == kNone) {
      slot.key = key;
      slot.head = row;
    } else {
      next_[slot.tail] = row;
    }
    slot.tail = row;
  }

  // The first row under `key` that is not taken and that `accepts`.
  template <typename Accept>
  std::uint32_t First(std::uint64_t key, const std::vector<bool>& taken, Accept&& accepts) {
    // The case of a table built when no row was eligible: Reserve was not called.
    if (slots_.empty())
      return kNone;
    Slot& slot = Find(key);
    while (slot.head != kNone && taken[slot.head]) slot.head = next_[slot.head];
    // Rows further down may also have been taken, or may share the key only by a hash collision,
    // so both tests run on each. A row that is refused stays in the chain, since another POI may
    // accept it.
    for (std::uint32_t row = slot.head; row != kNone; row = next_[row])
      if (!taken[row] && accepts(row))
        return row;
    return kNone;
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t head = kNone;
    std::uint32_t tail = kNone;
  };

  Slot& Find(std::uint64_t key) {
    std::size_t at = static_cast<std::size_t>(Mix(key)) & mask_;
    while (slots_[at].head != kNone && slots_[at].key != key) at = (at + 1) & mask_;
    return slots_[at];
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::vector<std::uint32_t> next_;
};

// The texts of one POI of the document or of igo.db, as mode d writes them.
struct Texts {
  std::string name;
  std::string description;
  std::uint64_t nameHash = 0;
  std::uint64_t descriptionHash = 0;
};

// Pairs groups by name, then numbers them: stored groups that were taken keep their relative order
// and come first, new groups follow. With A, B, C stored and C, A, D in the document, A gets 0, C
// gets 1, D gets 2 and B gets none, so groupPosition is 1, 0, 2 and keptGroups is 2.
void MatchGroups(const PtrList<PoiGroup>& groups, const KmlPois& pois,
                 const StoredPoiTables& stored, PoiMatching& matching) {
  const auto& storedGroups = stored.groups();
  // The keys are views into the stored names, which must stay unchanged while this map lives.
  std::unordered_map<std::u16string_view, std::vector<std::int32_t>> byName;
  // Filled backwards so that pop_back hands out the lowest index first: a name stored at 0 and 3
  // gives the list 3, 0, and the first taker gets 0.
  for (std::size_t i = storedGroups.size(); i-- > 0;)
    byName[storedGroups[i].name].push_back(static_cast<std::int32_t>(i));  // last first
  matching.storedGroupPosition.assign(storedGroups.size(), PoiMatching::kNoMatch);
  std::vector<bool> taken(storedGroups.size(), false);
  const auto take = [&](std::u16string_view name) {
    const auto found = byName.find(name);
    if (found == byName.end() || found->second.empty())
      return PoiMatching::kNoMatch;
    const std::int32_t group = found->second.back();
    found->second.pop_back();
    taken[static_cast<std::size_t>(group)] = true;
    return group;
  };

  matching.groupStored.assign(static_cast<std::size_t>(groups.Count()), PoiMatching::kNoMatch);
  for (std::int32_t i = 0; i < groups.Count(); ++i) {
    const auto& name = groups.At(i)->name;
    // A group without a name looks for the empty one, which is how Load stores an absent name.
    matching.groupStored[static_cast<std::size_t>(i)] =
        take(name ? std::u16string_view(*name) : std::u16string_view());
  }
  // Only the mark in `taken` matters here: it gives the stored group a position. This runs after
  // the loop above so that, among equal names, the document's groups choose first.
  for (const std::u16string& name : pois.FoldersWithoutPois()) take(name);

  std::int32_t position = 0;
  for (std::size_t i = 0; i < storedGroups.size(); ++i)
    if (taken[i])
      matching.storedGroupPosition[i] = position++;
  matching.keptGroups = position;
  matching.groupPosition.assign(static_cast<std::size_t>(groups.Count()), 0);
  for (std::size_t i = 0; i < matching.groupStored.size(); ++i) {
    const std::int32_t storedGroup = matching.groupStored[i];
    matching.groupPosition[i] =
        storedGroup != PoiMatching::kNoMatch
            ? matching.storedGroupPosition[static_cast<std::size_t>(storedGroup)]
            : position++;
  }
}

}  // namespace

// True for a hidden or deleted row whose group is kept; MatchPois does not offer such rows to the
// document. HasGroup has to come first, because it guards the index into storedGroupPosition.
bool PoiMatching::StaysUntaken(const StoredPoiTables& stored,
                               const StoredPoiTables::Poi& poi) const {
  return stored.HasGroup(poi) && !stored.Shown(poi) &&
         storedGroupPosition[static_cast<std::size_t>(poi.groupIndex)] != kNoMatch;
}

PoiMatching MatchPois(const PtrList<PoiGroup>& groups, const KmlPois& pois,
                      const StoredPoiTables& stored) {
  PoiMatching matching;
  MatchGroups(groups, pois, stored, matching);

  const auto& storedPois = stored.pois();
  const std::size_t storedCount = storedPois.size();
  const std::int32_t count = pois.Count();
  matching.poiStored.assign(static_cast<std::size_t>(count), PoiMatching::kNoMatch);
  // kNone stands both for an unchanged match and for no match at all, so poiStored must be
  // consulted first.
  matching.poiEdit.assign(static_cast<std::size_t>(count), PoiMatching::kNone);
  matching.storedTaken.assign(storedCount, false);
  // A reference, not a copy: what `take` marks is seen at once by the lookups and is returned with
  // the result.
  std::vector<bool>& taken = matching.storedTaken;

  // The document's texts, hashed once each.
  std::vector<std::uint64_t> nameHashes(static_cast<std::size_t>(count));
  std::vector<std::uint64_t> descriptionHashes(static_cast<std::size_t>(count));
  {
    std::string name;
    std::string description;
    for (std::int32_t i = 0; i < count; ++i) {
      pois.Utf8Texts(i, name, description);
      // Must be the function Load used for the stored texts, or equal texts would not meet.
      nameHashes[static_cast<std::size_t>(i)] = StoredPoiTables::Hash(name);
      descriptionHashes[static_cast<std::size_t>(i)] = StoredPoiTables::Hash(description);
    }
  }
  // The stored group a POI of the document belongs to, if any.
  const auto storedGroupOf = [&](std::int32_t i) {
    return matching.groupStored[static_cast<std::size_t>(pois.GroupIndex(i))];
  };

  // Texts compared in full once the hashes agree.
  Texts document;
  Texts candidate;
  // The stored row keeps only hashes, so its texts are decoded from the blob again on each call.
  // That is why `agrees` compares the hashes first.
  const auto sameTexts = [&](std::int32_t i, std::uint32_t row, bool name, bool description) {
    pois.Utf8Texts(i, document.name, document.description);
    stored.Utf8Texts(storedPois[row], candidate.name, candidate.description);
    return (!name || document.name == candidate.name) &&
           (!description || document.description == candidate.description);
  };

  // The fields that must be equal. A table and the lookups in it have to use the same Key.
  struct Key {
    bool group, name, description, position;
  };
  const auto storedKey = [&](const StoredPoiTables::Poi& poi, const Key& key) {
    std::uint64_t hash = 0x5EED;
    if (key.group)
      hash = Combine(hash, static_cast<std::uint32_t>(poi.groupIndex));
    if (key.name)
      hash = Combine(hash, poi.nameHash);
    if (key.description)
      hash = Combine(hash, poi.descriptionHash);
    if (key.position)
      hash = Combine(hash, PositionHash(poi.written));
    return hash;
  };
  // Must mirror storedKey in start value, field order and conversions, otherwise equal POIs get
  // different hashes. `group` is an index into the stored groups.
  const auto documentKey = [&](std::int32_t i, std::int32_t group, const Key& key) {
    std::uint64_t hash = 0x5EED;
    if (key.group)
      hash = Combine(hash, static_cast<std::uint32_t>(group));
    if (key.name)
      hash = Combine(hash, nameHashes[static_cast<std::size_t>(i)]);
    if (key.description)
      hash = Combine(hash, descriptionHashes[static_cast<std::size_t>(i)]);
    if (key.position)
      hash = Combine(hash, PositionHash(pois.Written(i)));
    return hash;
  };
  // Whether the stored POI agrees with POI i of the document in the fields
  // of the key.
  const auto agrees = [&](std::int32_t i, std::uint32_t row, std::int32_t group, const Key& key) {
    const StoredPoiTables::Poi& poi = storedPois[row];
    if ((key.group && poi.groupIndex != group) ||
        (key.name && poi.nameHash != nameHashes[static_cast<std::size_t>(i)]) ||
        (key.description &&
         poi.descriptionHash != descriptionHashes[static_cast<std::size_t>(i)]) ||
        (key.position && !(poi.written == pois.Written(i))))
      return false;
    return sameTexts(i, row, key.name, key.description);
  };
  // A table of the stored POIs that mode d writes and nothing took yet.
  const auto build = [&](const Key& key) {
    // Rows are counted first because Reserve needs an upper bound on the distinct keys; they are
    // then added in ascending order, so First prefers the lowest row.
    RowChains chains(storedCount);
    std::size_t rows = 0;
    for (std::size_t row = 0; row < storedCount; ++row)
      rows += !taken[row] && stored.Shown(storedPois[row]) ? 1 : 0;
    if (rows == 0)
      return chains;
    chains.Reserve(rows);
    for (std::size_t row = 0; row < storedCount; ++row)
      if (!taken[row] && stored.Shown(storedPois[row]))
        chains.Add(storedKey(storedPois[row], key), static_cast<std::uint32_t>(row));
    return chains;
  };
  const auto take = [&](std::int32_t i, std::uint32_t row, std::uint8_t edit) {
    matching.poiStored[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(row);
    matching.poiEdit[static_cast<std::size_t>(i)] = edit;
    taken[row] = true;
  };

  // 1. Unchanged, in the same group.
  {
    const Key key{true, true, true, true};
    RowChains chains = build(key);
    for (std::int32_t i = 0; i < count; ++i) {
      // Translated to the stored numbering, since that is what poi.groupIndex holds. A group
      // without a stored partner can't have an unchanged POI in it.
      const std::int32_t group = storedGroupOf(i);
      if (group == PoiMatching::kNoMatch)
        continue;
      const std::uint32_t row = chains.First(documentKey(i, group, key), taken,
                                             [&](auto r) { return agrees(i, r, group, key); });
      if (row != kNone)
        take(i, row, PoiMatching::kNone);
    }
  }
  // 2. Moved to another group.
  {
    // Runs second so that a POI present in two groups first claims the row of its own group. The
    // change of group is not recorded in poiEdit, and the group passed below is ignored.
    const Key key{false, true, true, true};
    RowChains chains = build(key);
    for (std::int32_t i = 0; i < count; ++i) {
      if (matching.poiStored[static_cast<std::size_t>(i)] != PoiMatching::kNoMatch)
        continue;
      const std::uint32_t row =
          chains.First(documentKey(i, 0, key), taken, [&](auto r) { return agrees(i, r, 0, key); });
      if (row != kNone)
        take(i, row, PoiMatching::kNone);
    }
  }
  // 3. Edited in one field, in the same group: of the candidates for each
  // field, the first stored one.
  {
    struct Field {
      Key key;
      std::uint8_t edit;
    };
    // Each key leaves out one field, and the edit names that field. A POI that differs in two
    // fields finds no row here and stays unmatched.
    const Field fields[] = {{{true, false, true, true}, PoiMatching::kName},
                            {{true, true, false, true}, PoiMatching::kDescription},
                            {{true, true, true, false}, PoiMatching::kPosition}};
    std::vector<RowChains> chains;
    for (const Field& field : fields) chains.push_back(build(field.key));
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t group = storedGroupOf(i);
      if (group == PoiMatching::kNoMatch ||
          matching.poiStored[static_cast<std::size_t>(i)] != PoiMatching::kNoMatch)
        continue;
      std::uint32_t best = kNone;
      std::uint8_t edit = PoiMatching::kNone;
      for (std::size_t f = 0; f < std::size(fields); ++f) {
        const std::uint32_t row =
            chains[f].First(documentKey(i, group, fields[f].key), taken,
                            [&](auto r) { return agrees(i, r, group, fields[f].key); });
        // The lowest row wins over the order of the fields: with row 12 found by the name entry
        // and row 7 by the description entry, the POI takes row 7 as kDescription.
        if (row != kNone && (best == kNone || row < best)) {
          best = row;
          edit = fields[f].edit;
        }
      }
      if (best != kNone)
        take(i, best, edit);
    }
  }
  return matching;
}
