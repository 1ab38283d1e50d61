/*
 * Turns what was noted while the POI tables were read into the sentences shown after an export.
 * DamagedRows collects row IDs one at a time and reports them in a single warning, while
 * LeftOutMessage builds one clause for each kind of POI or group that the written file leaves out
 * or shows as empty. With counts of zero the first gives no warning and the second returns an
 * empty text.
 */
#include "pois/load_notes.h"

#include "db/tables.h"

namespace {

// Row IDs named in a warning before the rest is only counted.
constexpr std::size_t kNamedRows = 5;

}  // namespace

// The words may carry their verb along, as in "record is" and "records are", so that number and
// verb agree. Only 1 takes the singular; 0 takes the plural.
std::string Counted(std::int32_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

LoadNotes::LoadNotes() : damagedGroups(kGroupTable), damagedLabels(kLabelTable) {}

void DamagedRows::Add(std::int32_t rowId) {
  ++count_;
  // Past kNamedRows an ID is dropped but still counted, so a badly damaged table costs no more
  // memory here than one with five such rows.
  if (first_.size() < kNamedRows)
    first_.push_back(rowId);
}

void DamagedRows::Warn(const std::string& file, Messages& messages) const {
  if (count_ == 0)
    return;
  std::string ids;
  for (std::size_t i = 0; i < first_.size(); ++i)
    ids += (i == 0 ? "" : ", ") + std::to_string(first_[i]);
  // With damaged rows 1 to 7, first_ holds five of them and ids becomes "1, 2, 3, 4, 5 and 2
  // more".
  if (static_cast<std::size_t>(count_) > first_.size())
    ids += " and " + std::to_string(count_ - static_cast<std::int32_t>(first_.size())) + " more";
  messages.Warning(table_ + ": " + Counted(count_, "record is", "records are") +
                   " cut short (row ID" + (count_ == 1 ? "" : "s") + " " + ids +
                   "); the fields past the end read as zero, so their entries in " + file +
                   " are not what was stored");
}

std::string HiddenAndDeleted(std::int32_t hiddenLabels, std::int32_t deletedLabels) {
  std::string text;
  if (hiddenLabels > 0)
    text = Counted(hiddenLabels, "hidden POI", "hidden POIs");
  if (hiddenLabels > 0 && deletedLabels > 0)
    text += " and ";
  if (deletedLabels > 0)
    text += Counted(deletedLabels, "deleted POI", "deleted POIs");
  return text;
}

std::string LeftOutMessage(std::int32_t hiddenLabels, std::int32_t deletedLabels,
                           std::int32_t labelsOfMissingGroups, std::int32_t emptyGroups,
                           const std::string& file, bool emptyGroupsShown,
                           std::int32_t unshownGroups) {
  const auto them = [](std::int32_t count) { return count == 1 ? "it" : "them"; };
  std::vector<std::string> parts;
  if (hiddenLabels > 0 || deletedLabels > 0) {
    const std::string kept = HiddenAndDeleted(hiddenLabels, deletedLabels);
    // Verb and pronoun follow the sum, not either count: one hidden and one deleted POI give "1
    // hidden POI and 1 deleted POI are", then "them".
    const std::int32_t count = hiddenLabels + deletedLabels;
    parts.push_back(kept + (count == 1 ? " is" : " are") + " not in " + file +
                    ": importing it back keeps " + them(count) + " while the folder of " +
                    (count == 1 ? "its" : "their") + " group stays");
  }
  if (emptyGroups > 0 && emptyGroupsShown)
    parts.push_back(Counted(emptyGroups, "empty group is", "empty groups are") + " in " + file +
                    " as " + (emptyGroups == 1 ? "an empty folder" : "empty folders") +
                    ": importing it back keeps " + them(emptyGroups) + " while " +
                    (emptyGroups == 1 ? "it stays" : "they stay"));
  else if (emptyGroups > 0)
    parts.push_back(Counted(emptyGroups, "empty group is", "empty groups are") + " not in " + file +
                    ", which cannot show a group without POIs: importing it back keeps " +
                    them(emptyGroups));
  // Separate from the clause on empty groups, so one message can hold both. Where the file shows
  // no empty groups, the closing "while it stays" is left out, as there is no folder that could
  // stay.
  if (unshownGroups > 0)
    parts.push_back(
        Counted(unshownGroups, "group holding only hidden or deleted POIs is",
                "groups holding only hidden or deleted POIs are") +
        (emptyGroupsShown
             ? " in " + file + " as " + (unshownGroups == 1 ? "an empty folder" : "empty folders")
             : " not in " + file) +
        ": importing it back keeps " + them(unshownGroups) + " with " +
        (unshownGroups == 1 ? "its" : "their") + " POIs" +
        (emptyGroupsShown ? std::string(" while ") + (unshownGroups == 1 ? "it stays" : "they stay")
                          : std::string()));
  if (labelsOfMissingGroups > 0)
    parts.push_back(
        Counted(labelsOfMissingGroups, "POI of a missing group is", "POIs of a missing group are") +
        " not in " + file + ": importing it back deletes " + them(labelsOfMissingGroups));
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : "; ") + parts[i];
  return text;
}
