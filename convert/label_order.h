#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// POIs ordered by group, each group's POIs in list order: the POIs of group g
// are the list positions positions[i] for i from first[g] up to first[g + 1].
// POIs with a negative group index belong to no group and are left out.
struct LabelOrder {
  std::vector<std::int32_t> positions;
  std::vector<std::int32_t> first;  // one entry per group, and one more
};

// A counting sort of `count` POIs, linear in their number: groupOf(i) gives
// the group index, below groupCount, of the POI at list position i.
template <typename GroupOf>
LabelOrder OrderLabelsByGroup(std::int32_t groupCount, std::int32_t count, GroupOf groupOf) {
  LabelOrder order;
  order.first.assign(static_cast<std::size_t>(groupCount) + 1, 0);
  for (std::int32_t index = 0; index < count; ++index)
    if (const std::int32_t group = groupOf(index); group >= 0)
      ++order.first[static_cast<std::size_t>(group) + 1];
  for (std::size_t group = 1; group < order.first.size(); ++group)
    order.first[group] += order.first[group - 1];
  order.positions.resize(static_cast<std::size_t>(order.first.back()));
  std::vector<std::int32_t> next(order.first.begin(), order.first.end() - 1);
  for (std::int32_t index = 0; index < count; ++index)
    if (const std::int32_t group = groupOf(index); group >= 0)
      order.positions[static_cast<std::size_t>(next[static_cast<std::size_t>(group)]++)] = index;
  return order;
}
