// Writes an igo.db with the common table layout for trying the program and
// for benchmarks: POI groups, POIs and recorded tracks.
//
//   igoconv-sample [--pois N --groups G] [--tracks T] <file>
//
// Without counts it writes the small hand-made sample: groups and POIs with
// non-ASCII names, an ampersand and an emoji, a group without POIs, a deleted
// and a hidden POI, and several tracks with gaps. With --pois it writes N
// generated POIs spread over G groups (and T generated tracks).

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "codec/track_point.h"
#include "db/tables.h"

namespace {

// Coordinates are stored as whole numbers of 1/2^23 degree. 180 degrees make 1509949440, which
// still fits a signed 32-bit integer.
constexpr std::int32_t kUnitsPerDegree = 8388608;
// Multiples of 1/64 degree print exactly with six decimals and survive single
// precision, so the sample comes back unchanged from a decode and an encode.
constexpr std::int32_t kSixtyFourth = kUnitsPerDegree / 64;

// Owns the connection. It must outlive every Inserter made from it, since sqlite3_close refuses to
// close while prepared statements are left. Closing a null handle does nothing, and a handle from
// a failed open needs closing too.
struct Database {
  sqlite3* handle = nullptr;
  ~Database() { sqlite3_close(handle); }

  // Runs SQL that returns no rows of interest and prints the statement with its error on failure.
  // SQLite allocates the message, so sqlite3_free has to release it.
  bool Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::fprintf(stderr, "igoconv-sample: %s: %s\n", sql.c_str(), message ? message : "?");
      sqlite3_free(message);
      return false;
    }
    return true;
  }
};

// Holds one prepared insert for a table and runs it again for each row, which saves parsing the
// SQL every time. The statement is finalized once, hence no copies.
class Inserter {
 public:
  // The table must exist by now, as preparing looks it up. A failed prepare leaves `statement_`
  // null, and Insert then returns false.
  Inserter(sqlite3* db, const char* table) {
    const std::string sql =
        std::string("insert into ") + table + " (F1, F2, HDR, DATA) values (?, ?, NULL, ?)";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr);
  }
  ~Inserter() { sqlite3_finalize(statement_); }
  Inserter(const Inserter&) = delete;
  Inserter& operator=(const Inserter&) = delete;

  bool Insert(std::int32_t f1, std::int32_t f2, const std::uint8_t* data, int size) {
    sqlite3_bind_int(statement_, 1, f1);
    sqlite3_bind_int(statement_, 2, f2);
    // SQLITE_STATIC makes SQLite use the caller's bytes without a copy, so they must stay
    // unchanged until the step below is done. Null data is stored as NULL, not as an empty blob.
    if (data != nullptr)
      sqlite3_bind_blob(statement_, 3, data, size, SQLITE_STATIC);
    else
      sqlite3_bind_null(statement_, 3);
    const bool done = sqlite3_step(statement_) == SQLITE_DONE;
    // A statement that has been stepped takes new bindings only after a reset, so this runs after
    // a failed step too.
    sqlite3_reset(statement_);
    return done;
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

bool CreateTable(Database& db, const char* table) {
  // An INTEGER primary key is SQLite's row id, so the inserts may leave ID out: rows get 1, 2, 3
  // and so on in the order they are written.
  return db.Exec(std::string("CREATE TABLE ") + table +
                 "( ID INTEGER NOT NULL, F1 INTEGER, F2 INTEGER, HDR BLOB, DATA BLOB, "
                 "CONSTRAINT " +
                 table + "_PK PRIMARY KEY (ID) );");
}

// UTF-8 source text to UTF-16 units (the sample's texts are valid UTF-8).
std::u16string U16(const char* text) {
  std::u16string units;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  while (*bytes != 0) {
    std::uint32_t code = *bytes++;
    // The lead byte tells how many bytes follow, and the mask below keeps its payload: 0x1F for
    // one, 0x0F for two, 0x07 for three. "é" is C3 A9, so 0x03 shifted by six and joined with 0x29
    // gives 0xE9.
    int more = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
    if (more > 0)
      code &= 0x3F >> more;
    while (more-- > 0) code = code << 6 | (*bytes++ & 0x3F);
    if (code >= 0x10000) {
      code -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (code >> 10));
      units += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      units += static_cast<char16_t>(code);
    }
  }
  return units;
}

struct SamplePoi {
  // Position in the list of group names, counted from 0.
  int group;
  const char* name;
  const char* description;  // null: no description stored
  double longitude;         // degrees, multiples of 1/64
  double latitude;
  std::uint32_t flags;
};

// Serializes a new group into a scratch buffer and stores only the bytes WriteData reports. F1 is
// 0 here, whereas a label row carries its group index there.
bool WriteGroup(Inserter& groups, const std::u16string& name) {
  PoiGroup group;
  group.InitNew(name);
  std::vector<std::uint8_t> buffer(4096, 0);
  const int size = group.WriteData(buffer.data(), 4096);
  return groups.Insert(0, static_cast<std::int32_t>(group.columnF2), buffer.data(), size);
}

// `buffer` is scratch space shared by all labels of a run, which saves an allocation per row.
// Bytes left by a longer label do no harm, because only the first `size` bytes are stored.
bool WriteLabel(Inserter& labels, std::vector<std::uint8_t>& buffer, std::int32_t groupIndex,
                std::optional<std::u16string> name, std::optional<std::u16string> description,
                std::int32_t longitude, std::int32_t latitude, std::uint32_t flags) {
  PoiLabel label;
  label.InitNew(groupIndex, std::move(name), std::move(description), longitude, latitude);
  label.flags = flags;
  const int size = label.WriteData(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  return labels.Insert(groupIndex, static_cast<std::int32_t>(label.columnF2), buffer.data(), size);
}

// Cuts toward zero. Multiples of 1/64 come out exact: 19.078125 gives 160038912. The argument must
// stay below 256 degrees in size to fit the result.
std::int32_t Fixed(double degrees) {
  return static_cast<std::int32_t>(degrees * kUnitsPerDegree);
}

bool WriteSamplePois(Database& db) {
  static const char* kGroups[] = {"Restaurants", "Tankstellen", "Café & Bäckerei", "Leere Gruppe",
                                  "Sehenswürdigkeiten 🏰"};
  // The first number picks an entry of kGroups, so reordering the groups moves the POIs. No row
  // uses 3, which keeps that group empty.
  static const SamplePoi kPois[] = {
      {0, "Gundel", "Restaurant im Stadtwäldchen", 19.078125, 47.515625, 8},
      {0, "Kispipa", nullptr, 19.0625, 47.5, 8},
      {0, "Café Gerbeaud", "Torten & Kaffee <seit 1858>", 19.046875, 47.5, 8},
      {1, "OMV Budapest", "24h", 19.125, 47.46875, 8},
      {1, "Shell Üllői út", "", 19.09375, 47.46875, 8},
      {1, "Geschlossen", "deleted station", 19.0, 47.0, 8 | PoiLabel::kDeletedFlag},
      {2, "Bäckerei Müller", "Brötchen ab 6 Uhr", 16.375, 48.203125, 8},
      {2, "Ausgeblendet", "hidden", 16.359375, 48.1875, 8 | PoiLabel::kHiddenFlag},
      {4, "Burg 🏰 Buda", "Königspalast", 19.03125, 47.5, 8},
      {4, "Fischerbastei", "Blick über die Donau", 19.03125, 47.5, 8},
      {4, "Westlich & südlich", "negative coordinates", -3.703125, -40.4375, 8},
  };
  Inserter groups(db.handle, kGroupTable);
  for (const char* name : kGroups)
    if (!WriteGroup(groups, U16(name)))
      return false;
  Inserter labels(db.handle, kLabelTable);
  std::vector<std::uint8_t> buffer(4096, 0);
  for (const SamplePoi& poi : kPois) {
    std::optional<std::u16string> description;
    // A null description stays absent, while "" is passed on as an empty text; the sample has one
    // of each.
    if (poi.description != nullptr)
      description = U16(poi.description);
    if (!WriteLabel(labels, buffer, poi.group, U16(poi.name), description, Fixed(poi.longitude),
                    Fixed(poi.latitude), poi.flags))
      return false;
  }
  return true;
}

// `groupCount` must be above zero, since it is the divisor for the random group; main checks this
// before the call.
bool WriteGeneratedPois(Database& db, long pois, long groupCount) {
  Inserter groups(db.handle, kGroupTable);
  for (long g = 0; g < groupCount; ++g)
    if (!WriteGroup(groups, U16(("Gruppe " + std::to_string(g) + " é").c_str())))
      return false;
  Inserter labels(db.handle, kLabelTable);
  std::vector<std::uint8_t> buffer(4096, 0);
  for (long i = 0; i < pois; ++i) {
    const auto group = static_cast<std::int32_t>(std::rand() % groupCount);
    // Steps of 1/64 degree: the remainder runs from 0 to 23039, so longitudes lie from -180 to
    // 179.984375, and latitudes likewise from -85 to 84.984375. Each draw has its own statement,
    // which fixes the order of the rand calls and so keeps the output repeatable.
    const std::int32_t longitude = (std::rand() % (360 * 64) - 180 * 64) * kSixtyFourth;
    const std::int32_t latitude = (std::rand() % (170 * 64) - 85 * 64) * kSixtyFourth;
    const std::string name = "POI " + std::to_string(i) + " München & Co";
    const std::string description = "Beschreibung " + std::to_string(i);
    if (!WriteLabel(labels, buffer, group, U16(name.c_str()), U16(description.c_str()), longitude,
                    latitude, 8))
      return false;
  }
  return true;
}

// Packs each point into 12 bytes: time, longitude, latitude, lowest byte first whatever the
// machine's byte order. The value 258 becomes 02 01 00 00.
std::vector<std::uint8_t> TrackBlob(const std::vector<TrackPoint>& points) {
  std::vector<std::uint8_t> blob;
  for (const TrackPoint& point : points) {
    for (std::int32_t value : {point.time, point.longitude, point.latitude})
      for (int shift = 0; shift < 32; shift += 8)
        blob.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> shift));
  }
  return blob;
}

// A drive of `count` points from a start, one point a second, with pauses of
// `gap` seconds every `every` points.
std::vector<TrackPoint> Drive(std::int32_t start, double longitude, double latitude, int count,
                              int every, int gap) {
  std::vector<TrackPoint> points;
  std::int32_t time = start;
  for (int i = 0; i < count; ++i) {
    points.push_back({time, Fixed(longitude + i * 0.0001), Fixed(latitude + i * 0.00007)});
    // The gap replaces the one-second step after a block's last point: with `every` 15, 40 points
    // pause after indexes 14 and 29. Zero for `every` means no pauses, and testing it first avoids
    // a division by zero.
    time += (every > 0 && i % every == every - 1) ? gap : 1;
  }
  return points;
}

bool WriteTracks(Database& db, long generated) {
  Inserter tracks(db.handle, kTrackTable);
  std::vector<std::vector<TrackPoint>> all;
  // Zero gives the three hand-made tracks, also next to generated POIs when no track count was
  // given.
  if (generated == 0) {
    all.push_back(Drive(1718013600, 19.04, 47.49, 40, 15, 30));      // 2024-06-10, two pauses
    all.push_back(Drive(1718100000, 19.10, 47.47, 25, 0, 0));        // one unbroken segment
    auto stuttering = Drive(1718200000, 16.37, 48.20, 12, 4, 3);     // 3 s steps split segments
    stuttering.push_back({1718199990, Fixed(16.38), Fixed(48.21)});  // clock stepped back
    all.push_back(stuttering);
  } else {
    // Each track lasts 3894 seconds, 3594 single steps and five pauses of 60, so starts 10000
    // seconds apart keep the tracks from overlapping in time.
    for (long t = 0; t < generated; ++t)
      all.push_back(Drive(1700000000 + static_cast<std::int32_t>(t) * 10000, 10.0 + t * 0.01, 50.0,
                          3600, 600, 60));
  }
  for (const auto& points : all) {
    const auto blob = TrackBlob(points);
    if (!tracks.Insert(0, 0, blob.data(), static_cast<int>(blob.size())))
      return false;
  }
  return tracks.Insert(0, 0, nullptr, 0);  // a track row without data
}

// The exit code 2 tells wrong arguments from a failed write, for which main returns 1.
int Usage() {
  std::fprintf(stderr, "usage: igoconv-sample [--pois N --groups G] [--tracks T] <file>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long pois = 0;
  long groups = 0;
  long tracks = 0;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option in last place has no value and falls through to the usage message, as do an
    // unknown option and a second file name.
    if ((arg == "--pois" || arg == "--groups" || arg == "--tracks") && i + 1 < argc) {
      // Takes the value's argument along, so the loop does not see it again. Text that is no
      // number counts as 0.
      const long value = std::strtol(argv[++i], nullptr, 10);
      (arg == "--pois" ? pois : arg == "--groups" ? groups : tracks) = value;
    } else if (path == nullptr && !arg.empty() && arg[0] != '-') {
      path = argv[i];
    } else {
      return Usage();
    }
  }
  if (path == nullptr || pois < 0 || tracks < 0 || (pois > 0 && groups <= 0))
    return Usage();

  // An older file would still hold the tables and make CREATE TABLE fail. The result is ignored,
  // as the file need not exist.
  std::remove(path);
  Database db;
  if (sqlite3_open(path, &db.handle) != SQLITE_OK) {
    std::fprintf(stderr, "igoconv-sample: cannot open %s\n", path);
    return 1;
  }
  std::srand(20241215);  // the same sample on every run
  // One transaction spans all rows, which spares SQLite a commit per insert. The chain stops at
  // the first failure, and closing the connection without the commit rolls everything back. Tables
  // come first because the inserters are prepared against them.
  const bool ok = db.Exec("begin") && CreateTable(db, kGroupTable) &&
                  CreateTable(db, kLabelTable) && CreateTable(db, kTrackTable) &&
                  (pois > 0 ? WriteGeneratedPois(db, pois, groups) : WriteSamplePois(db)) &&
                  WriteTracks(db, pois > 0 ? tracks : 0) && db.Exec("commit");
  if (!ok) {
    std::fprintf(stderr, "igoconv-sample: cannot write %s: %s\n", path, sqlite3_errmsg(db.handle));
    return 1;
  }
  return 0;
}
