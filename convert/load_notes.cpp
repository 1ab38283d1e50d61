/*
 * Words the warnings about rows that were read damaged and about rows that a written file lacks.
 * DamagedRows gathers row IDs through Add, and Warn prints them as a single line to stderr;
 * LoadNotes holds one such collector for groups and one for labels. LeftOutMessage is independent
 * of them: it turns four counts into one sentence and returns it, printing nothing.
 */
#include "convert/load_notes.h"

#include <cstdio>

#include "db/tables.h"

namespace {

// Row IDs named in a warning before the rest is only counted.
constexpr std::size_t kNamedRows = 5;

std::string Counted(std::int32_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

LoadNotes::LoadNotes() : damagedGroups(kGroupTable), damagedLabels(kLabelTable) {}

// The count goes on past the limit, so Warn can tell how many rows it leaves unnamed while the
// list itself stays short.
void DamagedRows::Add(std::int32_t rowId) {
  ++count_;
  if (first_.size() < kNamedRows)
    first_.push_back(rowId);
}

void DamagedRows::Warn(const std::string& file) const {
  if (count_ == 0)
    return;
  std::string ids;
  for (std::size_t i = 0; i < first_.size(); ++i)
    ids += (i == 0 ? "" : ", ") + std::to_string(first_[i]);
  // Seven rows with IDs 1 to 7 give "1, 2, 3, 4, 5 and 2 more".
  if (static_cast<std::size_t>(count_) > first_.size())
    ids += " and " + std::to_string(count_ - static_cast<std::int32_t>(first_.size())) + " more";
  std::fprintf(stderr,
               "igoconv: warning: %s: %s cut short (row ID%s %s); the fields past the end read "
               "as zero, so their entries in %s are not what was stored\n",
               table_.c_str(), Counted(count_, "record is", "records are").c_str(),
               count_ == 1 ? "" : "s", ids.c_str(), file.c_str());
}

std::string LeftOutMessage(std::int32_t hiddenLabels, std::int32_t deletedLabels,
                           std::int32_t labelsOfMissingGroups, std::int32_t emptyGroups,
                           const std::string& file) {
  std::vector<std::string> parts;
  std::int32_t things = 0;
  if (hiddenLabels > 0)
    parts.push_back(Counted(hiddenLabels, "hidden POI", "hidden POIs"));
  if (deletedLabels > 0)
    parts.push_back(Counted(deletedLabels, "deleted POI", "deleted POIs"));
  if (labelsOfMissingGroups > 0)
    parts.push_back(
        Counted(labelsOfMissingGroups, "POI of a missing group", "POIs of a missing group"));
  if (emptyGroups > 0)
    parts.push_back(Counted(emptyGroups, "empty group", "empty groups"));
  // The verb follows the number of things, not of parts: the single part "2 hidden POIs" still
  // takes "are".
  for (const std::int32_t count : {hiddenLabels, deletedLabels, labelsOfMissingGroups, emptyGroups})
    things += count;
  if (parts.empty())
    return {};
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Three parts join as "a, b and c", two as "a and b".
    if (i > 0)
      text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text + (things == 1 ? " is not in " : " are not in ") + file +
         (things == 1 ? ": importing it back drops it" : ": importing it back drops them");
}
