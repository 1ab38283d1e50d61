// Times the POI loader of mode d on a large igo.db against the simpler
// scheme it replaces: one select of ID and DATA into the compact per-group
// store, against a select of the row headers followed by one DATA fetch per
// row into a PoiLabel each.
//
//   decode_bench <igo.db>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/poi_database.h"
#include "db/ptr_list.h"
#include "db/tables.h"
#include "pois/poi_loader.h"
#include "text/messages.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Loads the POIs the simple way: every row's DATA by its own statement.
void LoadLabelsPerRow(PoiDatabase& database, const PtrList<PoiGroup>& groups,
                      PtrList<PoiLabel>& labels) {
  PtrList<RowHeader> rows;
  database.SelectRows(kLabelTable, rows);
  std::vector<std::uint8_t> data;
  for (const auto& row : rows) {
    if (database.FetchData(kLabelTable, row->id, data) != 0)
      continue;
    auto label = std::make_unique<PoiLabel>();
    label->ReadData(data.data(), static_cast<std::uint32_t>(data.size()));
    label->rowId = row->id;
    if (label->groupIndex >= groups.Count() || (label->flags & 6) != 0)
      continue;
    labels.Push(std::move(label));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: decode_bench <igo.db>\n");
    return 2;
  }
  const std::string path = argv[1];
  PoiDatabase database;
  if (database.Open(std::u16string(path.begin(), path.end()).c_str()) != 0) {
    std::fprintf(stderr, "decode_bench: cannot open %s\n", path.c_str());
    return 1;
  }
  PtrList<PoiGroup> groups;
  SilentMessages messages;  // the load is timed, not its warnings
  LoadGroups(database, groups, messages);

  auto start = std::chrono::steady_clock::now();
  double perRow = 0;
  std::int32_t perRowCount = 0;
  {
    PtrList<PoiLabel> labels;
    LoadLabelsPerRow(database, groups, labels);
    perRow = Seconds(start);
    perRowCount = labels.Count();
  }

  start = std::chrono::steady_clock::now();
  std::vector<PoiBucket> pois;
  LoadLabels(database, groups, pois, messages);
  const double oneSelect = Seconds(start);
  std::size_t count = 0;
  for (const PoiBucket& bucket : pois) count += bucket.Count();

  std::printf("%d groups, %zu POIs\n", groups.Count(), count);
  std::printf("load POIs, one fetch per row:   %7.3f s (%d POIs)\n", perRow, perRowCount);
  std::printf("load POIs, one select:          %7.3f s\n", oneSelect);
  return 0;
}
