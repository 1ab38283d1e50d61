#include "pois/poi_matching.h"

#include <bit>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

std::uint64_t Combine(std::uint64_t seed, std::uint64_t value) {
  return Mix(seed ^ (value + 0x9E3779B97F4A7C15u + (seed << 6) + (seed >> 2)));
}

std::uint64_t PositionHash(const KmlPois::MicroPosition& position) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(position.longitude)) << 32) |
         static_cast<std::uint32_t>(position.latitude);
}

// The stored POIs under a key, each key's in row order: an open-addressed
// table of chains through `next`. Rows taken since are skipped.
class RowChains {
 public:
  explicit RowChains(std::size_t rows) : next_(rows, kNone) {}

  void Reserve(std::size_t keys) {
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(16, 2 * keys));
    slots_.assign(size, Slot{});
    mask_ = size - 1;
  }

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
    if (slots_.empty())
      return kNone;
    Slot& slot = Find(key);
    while (slot.head != kNone && taken[slot.head]) slot.head = next_[slot.head];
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

void MatchGroups(const PtrList<PoiGroup>& groups, const KmlPois& pois,
                 const StoredPoiTables& stored, const MatchRules& rules, PoiMatching& matching) {
  const auto& storedGroups = stored.groups();
  std::unordered_map<std::u16string_view, std::vector<std::int32_t>> byName;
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
    matching.groupStored[static_cast<std::size_t>(i)] =
        take(name ? std::u16string_view(*name) : std::u16string_view());
  }
  for (const std::u16string& name : pois.FoldersWithoutPois()) take(name);

  const bool keepAll = rules.add || rules.keepGroupsNotNamed;
  std::int32_t position = 0;
  for (std::size_t i = 0; i < storedGroups.size(); ++i)
    if (taken[i] || keepAll)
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

bool PoiMatching::StaysUntaken(const StoredPoiTables& stored,
                               const StoredPoiTables::Poi& poi) const {
  return stored.HasGroup(poi) && !poi.shown &&
         storedGroupPosition[static_cast<std::size_t>(poi.groupIndex)] != kNoMatch;
}

PoiMatching MatchPois(const PtrList<PoiGroup>& groups, const KmlPois& pois,
                      const StoredPoiTables& stored, const MatchRules& rules) {
  PoiMatching matching;
  MatchGroups(groups, pois, stored, rules, matching);

  const auto& storedPois = stored.pois();
  const std::size_t storedCount = storedPois.size();
  const std::int32_t count = pois.Count();
  matching.poiStored.assign(static_cast<std::size_t>(count), PoiMatching::kNoMatch);
  matching.poiEdit.assign(static_cast<std::size_t>(count), PoiMatching::kNone);
  matching.storedTaken.assign(storedCount, false);
  std::vector<bool>& taken = matching.storedTaken;

  // The fields of a POI of the document, as the stored ones are kept.
  struct Fields {
    std::int32_t group;  // the stored group of its group, or kNoMatch
    StoredPoiTables::TextHash name;
    StoredPoiTables::TextHash description;
    KmlPois::MicroPosition written;
  };
  std::string name;
  std::string description;
  const auto fieldsOf = [&](std::int32_t i) {
    pois.Utf8Texts(i, name, description);
    return Fields{matching.groupStored[static_cast<std::size_t>(pois.GroupIndex(i))],
                  StoredPoiTables::Hash(name), StoredPoiTables::Hash(description), pois.Written(i)};
  };

  struct Key {
    bool group, name, description, position;
  };
  const auto hashOf = [](const Key& key, std::int32_t group, const StoredPoiTables::TextHash& name,
                         const StoredPoiTables::TextHash& description,
                         const KmlPois::MicroPosition& written) {
    std::uint64_t hash = 0x5EED;
    if (key.group)
      hash = Combine(hash, static_cast<std::uint32_t>(group));
    if (key.name)
      hash = Combine(Combine(hash, name.first), name.second);
    if (key.description)
      hash = Combine(Combine(hash, description.first), description.second);
    if (key.position)
      hash = Combine(hash, PositionHash(written));
    return hash;
  };
  // Whether a stored POI agrees with a POI of the document in the fields of
  // the key.
  const auto agrees = [](const StoredPoiTables::Poi& poi, const Fields& fields, const Key& key) {
    return (!key.group || poi.groupIndex == fields.group) &&
           (!key.name || poi.name == fields.name) &&
           (!key.description || poi.description == fields.description) &&
           (!key.position || poi.written == fields.written);
  };
  // The stored POIs that mode d writes and nothing took yet, under the key;
  // none when there are none.
  const auto build = [&](const Key& key, RowChains& chains) {
    std::size_t rows = 0;
    for (std::size_t row = 0; row < storedCount; ++row)
      rows += !taken[row] && storedPois[row].shown ? 1 : 0;
    if (rows == 0)
      return false;
    chains.Reserve(rows);
    for (std::size_t row = 0; row < storedCount; ++row) {
      const StoredPoiTables::Poi& poi = storedPois[row];
      if (!taken[row] && poi.shown)
        chains.Add(hashOf(key, poi.groupIndex, poi.name, poi.description, poi.written),
                   static_cast<std::uint32_t>(row));
    }
    return true;
  };
  const auto first = [&](RowChains& chains, const Fields& fields, const Key& key) {
    return chains.First(hashOf(key, fields.group, fields.name, fields.description, fields.written),
                        taken,
                        [&](std::uint32_t row) { return agrees(storedPois[row], fields, key); });
  };
  const auto take = [&](std::int32_t i, std::uint32_t row, std::uint8_t edit) {
    matching.poiStored[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(row);
    matching.poiEdit[static_cast<std::size_t>(i)] = edit;
    taken[row] = true;
  };
  const auto matched = [&](std::int32_t i) {
    return matching.poiStored[static_cast<std::size_t>(i)] != PoiMatching::kNoMatch;
  };

  // 1. Unchanged, in the same group.
  {
    const Key key{true, true, true, true};
    RowChains chains(storedCount);
    if (build(key, chains)) {
      for (std::int32_t i = 0; i < count; ++i) {
        if (matching.groupStored[static_cast<std::size_t>(pois.GroupIndex(i))] ==
            PoiMatching::kNoMatch)
          continue;
        if (const std::uint32_t row = first(chains, fieldsOf(i), key); row != kNone)
          take(i, row, PoiMatching::kNone);
      }
    }
  }
  // Adding neither moves nor edits a stored POI.
  if (rules.add)
    return matching;
  // 2. Moved to another group.
  {
    const Key key{false, true, true, true};
    RowChains chains(storedCount);
    if (build(key, chains)) {
      for (std::int32_t i = 0; i < count; ++i) {
        if (matched(i))
          continue;
        if (const std::uint32_t row = first(chains, fieldsOf(i), key); row != kNone)
          take(i, row, PoiMatching::kNone);
      }
    }
  }
  // 3. Edited in one field, in the same group: of the candidates for each
  // field, the first stored one.
  {
    struct Field {
      Key key;
      std::uint8_t edit;
    };
    const Field fields[] = {{{true, false, true, true}, PoiMatching::kName},
                            {{true, true, false, true}, PoiMatching::kDescription},
                            {{true, true, true, false}, PoiMatching::kPosition}};
    std::vector<RowChains> chains;
    bool any = false;
    for (const Field& field : fields) {
      chains.emplace_back(storedCount);
      any = build(field.key, chains.back()) || any;
    }
    for (std::int32_t i = 0; any && i < count; ++i) {
      if (matched(i) || matching.groupStored[static_cast<std::size_t>(pois.GroupIndex(i))] ==
                            PoiMatching::kNoMatch)
        continue;
      const Fields poi = fieldsOf(i);
      std::uint32_t best = kNone;
      std::uint8_t edit = PoiMatching::kNone;
      for (std::size_t f = 0; f < std::size(fields); ++f) {
        const std::uint32_t row = first(chains[f], poi, fields[f].key);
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
