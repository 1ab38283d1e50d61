#pragma once

#include <cstdint>
#include <vector>

// The POIs of gLabels ordered by group, each group's POIs in list order: the
// POIs of group g are gLabels.At(positions[i]) for i from first[g] up to
// first[g + 1]. A counting sort, linear in the number of POIs; POIs with a
// negative group index belong to no group and are left out.
struct LabelOrder {
  std::vector<std::int32_t> positions;
  std::vector<std::int32_t> first;  // one entry per group, and one more
};

LabelOrder OrderLabelsByGroup();
