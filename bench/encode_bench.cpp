// Times the pieces of mode e on a large igo.kml, and the two ways of storing
// the rows inside the one transaction: a statement prepared for every row
// (PoiDatabase::InsertRow) against one prepared insert per table reused for
// all rows (what mode e does). Both write into fresh databases in <work dir>,
// which must then hold identical rows. Figures go to standard error; the
// program's own lines ("encoding ...", "SerializePoi(...)") to standard
// output.
//
//   encode_bench <igo.kml> <work dir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "app/terminal_messages.h"
#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/poi_database.h"
#include "db/ptr_list.h"
#include "db/tables.h"
#include "db/transaction.h"
#include "kml/kml_stream_walk.h"
#include "pois/import_pois.h"
#include "pois/poi_store.h"
#include "text/messages.h"
#include "xml/xml_stream_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Every group as the walk left it: no row yet; and the label buffer as at
// program start.
void ForgetRows(PtrList<PoiGroup>& groups) {
  for (const auto& group : groups) group->rowId = 0;
  gLabelBuffer.fill(0);
}

// The same rows as UpdatePoiTables into empty tables, with a statement prepared for each row.
bool StorePerRow(PoiDatabase& database, PtrList<PoiGroup>& groups, const DocumentPois& pois) {
  Transaction transaction(database);
  if (transaction.Begin() != 0 || database.CreateTable(kGroupTable) != 0 ||
      database.CreateTable(kLabelTable) != 0)
    return false;
  for (const auto& group : groups) {
    std::array<std::uint8_t, kRecordBufferSize> buffer{};
    const std::int32_t size = group->WriteData(buffer.data(), kRecordBufferSize);
    if (database.InsertRow(kGroupTable, 0, static_cast<std::int32_t>(group->columnF2), nullptr, 0,
                           buffer.data(), size, &group->rowId) != 0)
      return false;
  }
  PoiLabel label;
  for (std::int32_t i = 0; i < pois.Count(); ++i) {
    if (i != 0 && i % 1000 == 0)
      std::printf("SerializePoi(%d/%d)\n", i, pois.Count());
    pois.Fill(i, label);
    const std::int32_t size = label.WriteData(gLabelBuffer.data(), kRecordBufferSize);
    if (database.InsertRow(kLabelTable, label.groupIndex, static_cast<std::int32_t>(label.columnF2),
                           nullptr, 0, gLabelBuffer.data(), size, &label.rowId) != 0)
      return false;
  }
  return transaction.Commit() == 0;
}

// Stores the records into a fresh database at `path`; the time taken, or a
// negative value on failure.
double TimeStore(const std::string& path, bool perRow, PtrList<PoiGroup>& groups,
                 const DocumentPois& pois) {
  std::remove(path.c_str());
  ForgetRows(groups);
  PoiDatabase database;
  if (database.Open(std::u16string(path.begin(), path.end()).c_str(), OpenMode::kCreate) != 0)
    return -1;
  const auto start = Clock::now();
  TerminalMessages messages;
  const bool stored =
      perRow ? StorePerRow(database, groups, pois)
             : UpdatePoiTables(database, groups, pois, {}, messages) == ImportStatus::kOk;
  const double seconds = Seconds(start);
  database.Close();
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
  const std::string kmlPath = argv[1];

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
  // The document read in two passes from the text, as mode e reads it.
  PtrList<PoiGroup> groups;
  DocumentPois pois;
  {
    start = Clock::now();
    const KmlOpener open = [&text]() -> std::optional<XmlStreamReader::Source> {
      return XmlStreamReader::Source(
          [&text, at = std::size_t{0}](std::span<char> out) mutable -> std::ptrdiff_t {
            const std::size_t size = std::min(out.size(), text.size() - at);
            std::memcpy(out.data(), text.data() + at, size);
            at += size;
            return static_cast<std::ptrdiff_t>(size);
          });
    };
    TerminalMessages messages;
    if (ImportKmlStream(open, kmlPath, kmlPath, groups, pois, messages) != KmlStreamResult::kOk)
      return 1;
    const double walk = Seconds(start);
    std::fprintf(stderr, "%d groups, %d POIs from %zu bytes\n", groups.Count(), pois.Count(),
                 text.size());
    std::fprintf(stderr, "read file:                        %7.3f s\n", read);
    std::fprintf(stderr, "check and walk (records in memory): %5.3f s\n", walk);
  }

  const std::string perRowPath = work + "/per-row.db";
  const std::string reusedPath = work + "/reused.db";
  const double perRow = TimeStore(perRowPath, true, groups, pois);
  const double reused = TimeStore(reusedPath, false, groups, pois);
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
