#include "pois/poi_matching.h"

#include <array>
#include <bit>
#include <cstddef>
#include <map>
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

std::uint64_t PositionHash(const DocumentPois::MicroPosition& position) {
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

// The key of a POI by name, description and position, in any group.
std::uint64_t ContentKey(const StoredPoiTables::TextHash& name,
                         const StoredPoiTables::TextHash& description,
                         const DocumentPois::MicroPosition& written) {
  std::uint64_t hash = 0xC0FFEE;
  hash = Combine(Combine(hash, name.first), name.second);
  hash = Combine(Combine(hash, description.first), description.second);
  return Combine(hash, PositionHash(written));
}

// A folder of the document: a group with POIs (`group`, its index among the
// groups), or a folder without POIs of its own (`withoutPois`, its index
// among those), empty when it holds nothing at all.
struct DocumentFolder {
  std::u16string_view name;
  std::int32_t group = PoiMatching::kNoMatch;
  std::int32_t withoutPois = PoiMatching::kNoMatch;
  bool empty = false;
};

class GroupMatcher {
 public:
  GroupMatcher(const PtrList<PoiGroup>& groups, const DocumentPois& pois,
               const StoredPoiTables& stored, PoiMatching& matching)
      : groups_(groups), pois_(pois), stored_(stored), matching_(matching) {
    for (std::int32_t i = 0; i < groups.Count(); ++i) {
      const auto& name = groups.At(i)->name;
      folders_.push_back({name ? std::u16string_view(*name) : std::u16string_view(), i,
                          PoiMatching::kNoMatch, false});
    }
    const auto& without = pois.FoldersWithoutPois();
    for (std::size_t i = 0; i < without.size(); ++i)
      folders_.push_back({without[i].fullName, PoiMatching::kNoMatch, static_cast<std::int32_t>(i),
                          without[i].empty});
    folderStored_.assign(folders_.size(), PoiMatching::kNoMatch);
    taken_.assign(stored.groups().size(), false);
    shown_.assign(stored.groups().size(), 0);
    for (const StoredPoiTables::Poi& poi : stored.pois())
      if (poi.shown && stored.HasGroup(poi))
        ++shown_[static_cast<std::size_t>(poi.groupIndex)];
  }

  // Adding: a folder takes the first stored group of its name that no
  // earlier folder took.
  void ByFirstName() {
    std::unordered_map<std::u16string_view, std::vector<std::int32_t>> byName;
    const auto& storedGroups = stored_.groups();
    for (std::size_t i = storedGroups.size(); i-- > 0;)
      byName[storedGroups[i].name].push_back(static_cast<std::int32_t>(i));  // last first
    for (std::size_t f = 0; f < folders_.size(); ++f) {
      const auto found = byName.find(folders_[f].name);
      if (found == byName.end() || found->second.empty())
        continue;
      Pair(f, found->second.back(), false);
      found->second.pop_back();
    }
  }

  // The update: by name, then by what the folders hold.
  void ByNameThenContent() {
    std::unordered_map<std::u16string_view, std::vector<std::int32_t>> storedByName;
    std::unordered_map<std::u16string_view, std::vector<std::size_t>> foldersByName;
    std::vector<std::u16string_view> names;  // in the order of their first folder
    const auto& storedGroups = stored_.groups();
    for (std::size_t i = 0; i < storedGroups.size(); ++i)
      storedByName[storedGroups[i].name].push_back(static_cast<std::int32_t>(i));
    for (std::size_t f = 0; f < folders_.size(); ++f) {
      auto& list = foldersByName[folders_[f].name];
      if (list.empty())
        names.push_back(folders_[f].name);
      list.push_back(f);
    }
    // One folder and one stored group of a name: the same group.
    std::vector<std::u16string_view> namesakes;
    for (const std::u16string_view name : names) {
      const auto found = storedByName.find(name);
      if (found == storedByName.end())
        continue;
      const auto& folders = foldersByName[name];
      if (folders.size() == 1 && found->second.size() == 1)
        Pair(folders[0], found->second[0], false);
      else
        namesakes.push_back(name);
    }
    bool unmatchedFolder = false;
    for (std::size_t f = 0; f < folders_.size(); ++f)
      unmatchedFolder = unmatchedFolder || (folderStored_[f] == PoiMatching::kNoMatch &&
                                            folders_[f].group != PoiMatching::kNoMatch);
    bool unmatchedStored = false;
    for (std::size_t g = 0; g < taken_.size(); ++g)
      unmatchedStored = unmatchedStored || (!taken_[g] && shown_[g] > 0);
    if (!namesakes.empty() || (unmatchedFolder && unmatchedStored))
      CountShared();

    // Several of one name: each folder takes the group whose POIs it holds
    // most, the pairs that share most first (ties in document, then row
    // order).
    for (const std::u16string_view name : namesakes) {
      const auto& folders = foldersByName[name];
      const auto& candidates = storedByName[name];
      while (true) {
        std::size_t bestFolder = SIZE_MAX;
        std::int32_t bestGroup = PoiMatching::kNoMatch;
        std::int64_t bestCount = -1;
        for (const std::size_t f : folders) {
          if (folderStored_[f] != PoiMatching::kNoMatch)
            continue;
          for (const std::int32_t g : candidates) {
            if (taken_[static_cast<std::size_t>(g)])
              continue;
            const std::int64_t count = Shared(f, g);
            if (count > bestCount) {
              bestCount = count;
              bestFolder = f;
              bestGroup = g;
            }
          }
        }
        if (bestFolder == SIZE_MAX)
          break;
        Pair(bestFolder, bestGroup, false);
      }
    }

    // A folder of another name that holds at least half of the shown POIs
    // of exactly one group not taken, and POIs of no other such group: that
    // group, renamed (so that a rename and an edit of one of its two POIs
    // keep the row).
    for (std::size_t f = 0; f < folders_.size(); ++f) {
      if (folderStored_[f] != PoiMatching::kNoMatch || folders_[f].group == PoiMatching::kNoMatch)
        continue;
      std::int32_t only = PoiMatching::kNoMatch;
      std::int64_t onlyCount = 0;
      bool several = false;
      const auto row = shared_.find(static_cast<std::int32_t>(f));
      if (row == shared_.end())
        continue;
      for (const auto& [g, count] : row->second) {
        if (taken_[static_cast<std::size_t>(g)] || count == 0)
          continue;
        several = only != PoiMatching::kNoMatch;
        only = g;
        onlyCount = count;
      }
      if (!several && only != PoiMatching::kNoMatch &&
          2 * onlyCount >= shown_[static_cast<std::size_t>(only)])
        Pair(f, only, true);
    }

    // An empty folder of another name: the first group not taken that shows
    // no POI, renamed.
    std::size_t next = 0;
    for (std::size_t f = 0; f < folders_.size(); ++f) {
      if (folderStored_[f] != PoiMatching::kNoMatch || !folders_[f].empty)
        continue;
      while (next < taken_.size() && (taken_[next] || shown_[next] > 0)) ++next;
      if (next == taken_.size())
        break;
      Pair(f, static_cast<std::int32_t>(next), true);
    }
  }

  // Positions: the stored groups that stay, in row order, then the new
  // groups with POIs, then the new empty ones, in document order.
  void Place(bool keepAll) {
    const std::size_t storedCount = taken_.size();
    matching_.storedGroupPosition.assign(storedCount, PoiMatching::kNoMatch);
    std::int32_t position = 0;
    for (std::size_t i = 0; i < storedCount; ++i)
      if (taken_[i] || keepAll)
        matching_.storedGroupPosition[i] = position++;
    matching_.keptGroups = position;
    const auto count = static_cast<std::size_t>(groups_.Count());
    matching_.groupStored.assign(count, PoiMatching::kNoMatch);
    matching_.groupPosition.assign(count, 0);
    for (std::size_t f = 0; f < count; ++f) {
      const std::int32_t g = folderStored_[f];
      matching_.groupStored[f] = g;
      matching_.groupPosition[f] = g != PoiMatching::kNoMatch
                                       ? matching_.storedGroupPosition[static_cast<std::size_t>(g)]
                                       : position++;
    }
    for (std::size_t f = count; f < folders_.size(); ++f)
      if (folderStored_[f] == PoiMatching::kNoMatch && folders_[f].empty)
        matching_.newEmptyFolders.push_back(folders_[f].withoutPois);
  }

 private:
  void Pair(std::size_t folder, std::int32_t group, bool renamed) {
    folderStored_[folder] = group;
    taken_[static_cast<std::size_t>(group)] = true;
    if (renamed && folders_[folder].name != stored_.groups()[static_cast<std::size_t>(group)].name)
      matching_.renames.push_back({group, std::u16string(folders_[folder].name)});
  }

  std::int64_t Shared(std::size_t folder, std::int32_t group) const {
    const auto row = shared_.find(static_cast<std::int32_t>(folder));
    if (row == shared_.end())
      return 0;
    const auto found = row->second.find(group);
    return found == row->second.end() ? 0 : found->second;
  }

  // For the folders with POIs not matched yet: how many of their POIs equal
  // (name, description, position) a shown POI of each stored group not
  // taken yet.
  void CountShared() {
    const auto& storedPois = stored_.pois();
    const std::size_t storedCount = storedPois.size();
    const auto open = [&](const StoredPoiTables::Poi& poi) {
      return poi.shown && stored_.HasGroup(poi) &&
             !taken_[static_cast<std::size_t>(poi.groupIndex)];
    };
    std::size_t rows = 0;
    for (const StoredPoiTables::Poi& poi : storedPois) rows += open(poi) ? 1 : 0;
    if (rows == 0)
      return;
    RowChains chains(storedCount);
    chains.Reserve(rows);
    for (std::size_t row = 0; row < storedCount; ++row)
      if (open(storedPois[row]))
        chains.Add(
            ContentKey(storedPois[row].name, storedPois[row].description, storedPois[row].written),
            static_cast<std::uint32_t>(row));
    const std::vector<bool> none(storedCount, false);
    std::string name;
    std::string description;
    for (std::int32_t i = 0; i < pois_.Count(); ++i) {
      const auto folder = static_cast<std::size_t>(pois_.GroupIndex(i));
      if (folderStored_[folder] != PoiMatching::kNoMatch)
        continue;
      pois_.Utf8Texts(i, name, description);
      const auto nameHash = StoredPoiTables::Hash(name);
      const auto descriptionHash = StoredPoiTables::Hash(description);
      const auto written = pois_.Written(i);
      // Each stored group counts once per POI of the document.
      std::int32_t last = PoiMatching::kNoMatch;
      chains.First(ContentKey(nameHash, descriptionHash, written), none, [&](std::uint32_t row) {
        const StoredPoiTables::Poi& poi = storedPois[row];
        if (poi.name == nameHash && poi.description == descriptionHash && poi.written == written &&
            poi.groupIndex != last) {
          ++shared_[static_cast<std::int32_t>(folder)][poi.groupIndex];
          last = poi.groupIndex;
        }
        return false;  // every row of the key
      });
    }
  }

  const PtrList<PoiGroup>& groups_;
  const DocumentPois& pois_;
  const StoredPoiTables& stored_;
  PoiMatching& matching_;
  std::vector<DocumentFolder> folders_;
  std::vector<std::int32_t> folderStored_;
  std::vector<bool> taken_;
  std::vector<std::int64_t> shown_;
  // Per folder of the document: per stored group, the POIs they share.
  std::unordered_map<std::int32_t, std::map<std::int32_t, std::int64_t>> shared_;
};

void MatchGroups(const PtrList<PoiGroup>& groups, const DocumentPois& pois,
                 const StoredPoiTables& stored, const MatchRules& rules, PoiMatching& matching) {
  GroupMatcher matcher(groups, pois, stored, matching);
  if (rules.add)
    matcher.ByFirstName();
  else
    matcher.ByNameThenContent();
  matcher.Place(rules.add || rules.keepGroupsNotNamed);
}

}  // namespace

bool PoiMatching::StaysUntaken(const StoredPoiTables& stored,
                               const StoredPoiTables::Poi& poi) const {
  return stored.HasGroup(poi) && !poi.shown &&
         storedGroupPosition[static_cast<std::size_t>(poi.groupIndex)] != kNoMatch;
}

PoiMatching MatchPois(const PtrList<PoiGroup>& groups, const DocumentPois& pois,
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
    DocumentPois::MicroPosition written;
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
                         const DocumentPois::MicroPosition& written) {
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
  // The keys of the edit passes: every field but the one edited, within the
  // group or in any group; and their chains (false when there is no row).
  struct Field {
    Key key;
    std::uint8_t edit;
  };
  const auto oneFieldEdited = [](bool group) {
    return std::array<Field, 3>{{{{group, false, true, true}, PoiMatching::kName},
                                 {{group, true, false, true}, PoiMatching::kDescription},
                                 {{group, true, true, false}, PoiMatching::kPosition}}};
  };
  const auto buildAll = [&](const std::array<Field, 3>& fields, std::vector<RowChains>& chains) {
    bool any = false;
    for (const Field& field : fields) {
      chains.emplace_back(storedCount);
      any = build(field.key, chains.back()) || any;
    }
    return any;
  };
  // 3. Edited in one field, in the same group: of the candidates for each
  // field, the first stored one.
  {
    const auto fields = oneFieldEdited(true);
    std::vector<RowChains> chains;
    const bool any = buildAll(fields, chains);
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
  // 4. Moved and edited in one field: a stored POI of another group that
  // differs in exactly one of name, description and position, when exactly
  // one stored POI not taken fits.
  {
    const auto fields = oneFieldEdited(false);
    std::vector<RowChains> chains;
    const bool any = buildAll(fields, chains);
    for (std::int32_t i = 0; any && i < count; ++i) {
      if (matched(i))
        continue;
      const Fields poi = fieldsOf(i);
      std::uint32_t found = kNone;
      std::uint8_t edit = PoiMatching::kNone;
      bool several = false;
      for (std::size_t f = 0; f < std::size(fields) && !several; ++f) {
        chains[f].First(hashOf(fields[f].key, poi.group, poi.name, poi.description, poi.written),
                        taken, [&](std::uint32_t row) {
                          if (!agrees(storedPois[row], poi, fields[f].key) || row == found)
                            return false;
                          several = found != kNone;
                          found = row;
                          edit = fields[f].edit;
                          return several;  // two are enough to give up
                        });
      }
      if (!several && found != kNone)
        take(i, found, edit);
    }
  }
  return matching;
}
