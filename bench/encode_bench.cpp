// Times the pieces of mode e on a large igo.kml, and the two ways of storing
// the rows inside the one transaction: a statement prepared for every row
// (PoiDatabase::InsertRow) against one prepared insert per table reused for
// all rows (what mode e does). Both write into fresh databases in <work dir>,
// which must then hold identical rows. Figures go to standard error; the
// program's own lines ("encoding ...", "SerializePoi(...)") to standard
// output.
//
//   encode_bench <igo.kml> <work dir>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "app/globals.h"
#include "convert/kml_walk.h"
#include "convert/poi_store.h"
#include "db/tables.h"
#include "db/transaction.h"
#include "text/xml_document.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Every record as the walk left it: no row yet, and the label buffer as at
// program start.
void ForgetRows() {
  for (const auto& group : gGroups) group->rowId = 0;
  for (const auto& label : gLabels) label->rowId = 0;
  gLabelBuffer.fill(0);
}

// The same rows as ReplacePoiTables, with a statement prepared for each row.
bool StorePerRow() {
  Transaction transaction(gDatabase);
  if (transaction.Begin() != 0 || gDatabase.CreateTable(kGroupTable) != 0 ||
      gDatabase.CreateTable(kLabelTable) != 0)
    return false;
  for (const auto& group : gGroups) {
    std::array<std::uint8_t, kRecordBufferSize> buffer{};
    const std::int32_t size = group->WriteData(buffer.data(), kRecordBufferSize);
    if (gDatabase.InsertRow(kGroupTable, 0, static_cast<std::int32_t>(group->columnF2), nullptr, 0,
                            buffer.data(), size, &group->rowId) != 0)
      return false;
  }
  for (std::int32_t i = 0; i < gLabels.Count(); ++i) {
    if (i != 0 && i % 1000 == 0)
      std::printf("SerializePoi(%d/%d)\n", i, gLabels.Count());
    PoiLabel& label = *gLabels.At(i);
    const std::int32_t size = label.WriteData(gLabelBuffer.data(), kRecordBufferSize);
    if (gDatabase.InsertRow(kLabelTable, label.groupIndex,
                            static_cast<std::int32_t>(label.columnF2), nullptr, 0,
                            gLabelBuffer.data(), size, &label.rowId) != 0)
      return false;
  }
  return transaction.Commit() == 0;
}

// Stores the records into a fresh database at `path`; the time taken, or a
// negative value on failure.
double TimeStore(const std::string& path, bool perRow) {
  std::remove(path.c_str());
  ForgetRows();
  if (gDatabase.Open(std::u16string(path.begin(), path.end()).c_str()) != 0)
    return -1;
  const auto start = Clock::now();
  const bool stored = perRow ? StorePerRow() : ReplacePoiTables() == 1;
  const double seconds = Seconds(start);
  gDatabase.Close();
  return stored ? seconds : -1;
}

// Rows of both tables that differ between the two databases.
long long DifferentRows(const std::string& a, const std::string& b) {
  sqlite3* db = nullptr;
  long long different = -1;
  if (sqlite3_open(a.c_str(), &db) == SQLITE_OK &&
      sqlite3_exec(db, ("attach '" + b + "' as other").c_str(), nullptr, nullptr, nullptr) ==
          SQLITE_OK) {
    different = 0;
    for (const char* table : {kGroupTable, kLabelTable}) {
      const std::string sql =
          std::string("select (select count(*) from main.") + table + ") - (select count(*) from " +
          "other." + table + "), (select count(*) from main." + table + " x join other." + table +
          " y on x.ID = y.ID where x.F1 is not y.F1 or x.F2 is not y.F2 or x.HDR is not y.HDR " +
          "or x.DATA is not y.DATA)";
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
          sqlite3_step(statement) == SQLITE_ROW) {
        different +=
            std::llabs(sqlite3_column_int64(statement, 0)) + sqlite3_column_int64(statement, 1);
      } else {
        different = -1;
      }
      sqlite3_finalize(statement);
      if (different < 0)
        break;
    }
  }
  sqlite3_close(db);
  return different;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: encode_bench <igo.kml> <work dir>\n");
    return 2;
  }
  const std::string work = argv[2];

  // One read call into one buffer, as mode e reads.
  auto start = Clock::now();
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr || std::fseek(file, 0, SEEK_END) != 0) {
    std::fprintf(stderr, "encode_bench: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  const bool complete = std::fread(text.data(), 1, text.size(), file) == text.size();
  std::fclose(file);
  if (!complete) {
    std::fprintf(stderr, "encode_bench: cannot read %s\n", argv[1]);
    return 1;
  }
  const double read = Seconds(start);
  {
    XmlDocument document;
    start = Clock::now();
    if (document.ParseInPlace(text) == 0) {
      std::fprintf(stderr, "encode_bench: parser error: %s\n", document.error());
      return 1;
    }
    const double parse = Seconds(start);
    start = Clock::now();
    KmlPois pois;
    if (ImportKmlDocument(*document.root(), pois) == 0)
      return 1;
    // The two ways of inserting compared below take their POIs from gLabels.
    for (std::int32_t i = 0; i < pois.Count(); ++i) {
      auto label = std::make_unique<PoiLabel>();
      pois.Fill(i, *label);
      gLabels.Push(std::move(label));
    }
    const double walk = Seconds(start);
    std::fprintf(stderr, "%d groups, %d POIs from %zu bytes\n", gGroups.Count(), gLabels.Count(),
                 text.size());
    std::fprintf(stderr, "read file:                        %7.3f s\n", read);
    std::fprintf(stderr, "parse:                            %7.3f s\n", parse);
    std::fprintf(stderr, "walk (records in memory):         %7.3f s\n", walk);
  }

  const std::string perRowPath = work + "/per-row.db";
  const std::string reusedPath = work + "/reused.db";
  const double perRow = TimeStore(perRowPath, true);
  const double reused = TimeStore(reusedPath, false);
  if (perRow < 0 || reused < 0) {
    std::fprintf(stderr, "encode_bench: storing failed\n");
    return 1;
  }
  std::fprintf(stderr, "store, statement prepared per row: %7.3f s\n", perRow);
  std::fprintf(stderr, "store, one reused statement:       %7.3f s (%.1fx faster)\n", reused,
               perRow / reused);
  const long long different = DifferentRows(perRowPath, reusedPath);
  std::fprintf(stderr, "rows that differ between the two:  %lld\n", different);
  return different == 0 ? 0 : 1;
}
