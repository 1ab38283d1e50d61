/*
 * Counts the labels of each group, turns the counts into start offsets and puts every grouped
 * label's index into its group's next slot.
 */
#include "convert/label_order.h"

#include "app/globals.h"

LabelOrder OrderLabelsByGroup() {
  LabelOrder order;
  order.first.assign(static_cast<std::size_t>(gGroups.Count()) + 1, 0);
  for (const auto& label : gLabels)
    if (label->groupIndex >= 0)
      ++order.first[static_cast<std::size_t>(label->groupIndex) + 1];
  // Labels of groups 1, 0, 1 give {0, 1, 2}, summed to {0, 1, 3}; positions become {1, 0, 2}.
  for (std::size_t group = 1; group < order.first.size(); ++group)
    order.first[group] += order.first[group - 1];
  order.positions.resize(static_cast<std::size_t>(order.first.back()));
  std::vector<std::int32_t> next(order.first.begin(), order.first.end() - 1);
  for (std::int32_t index = 0; index < gLabels.Count(); ++index) {
    const std::int32_t group = gLabels.At(index)->groupIndex;
    if (group >= 0)
      order.positions[static_cast<std::size_t>(next[static_cast<std::size_t>(group)]++)] = index;
  }
  return order;
}
