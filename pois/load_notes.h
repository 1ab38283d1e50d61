#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/messages.h"

// What the loaders of mode d see that the file written will not show as
// stored, for the warnings after the export.

// The rows of one table whose DATA ends before the last field of its record.
class DamagedRows {
 public:
  explicit DamagedRows(std::string table) : table_(std::move(table)) {}

  void Add(std::int32_t rowId);
  std::int32_t count() const { return count_; }

  // One warning naming the table, the first few row IDs, the count and the
  // file written; nothing when there are none.
  void Warn(const std::string& file, Messages& messages) const;

 private:
  std::string table_;
  std::vector<std::int32_t> first_;
  std::int32_t count_ = 0;
};

struct LoadNotes {
  DamagedRows damagedGroups;
  DamagedRows damagedLabels;
  std::int32_t hiddenLabels = 0;
  std::int32_t deletedLabels = 0;
  std::int32_t labelsOfMissingGroups = 0;  // group index not below the number of groups
  // By group index: the groups that hold a hidden or deleted POI.
  std::vector<bool> groupsWithUnshown;

  LoadNotes();
};

// "1 POI" or "2 POIs": the count and the word for it.
std::string Counted(std::int32_t count, const char* one, const char* many);

// "2 hidden POIs and 1 deleted POI", as the line below counts them; empty
// when both are 0.
std::string HiddenAndDeleted(std::int32_t hiddenLabels, std::int32_t deletedLabels);

// The line that says what of the database `file` does not show and what a
// later import of it does with that: hidden and deleted POIs are kept, and
// so are empty groups where the file shows them (as empty folders), POIs of
// a missing group are deleted; empty when there is nothing.
// `emptyGroups` hold nothing; `unshownGroups` only hidden or deleted POIs,
// and show as empty too.
std::string LeftOutMessage(std::int32_t hiddenLabels, std::int32_t deletedLabels,
                           std::int32_t labelsOfMissingGroups, std::int32_t emptyGroups,
                           const std::string& file, bool emptyGroupsShown,
                           std::int32_t unshownGroups = 0);
