// The program under faults from outside: a file-size limit, too little
// memory, being killed in the middle of an import, and a hostile archive. In each, igo.db and
// the previous output files stay whole, and a failure is never reported as
// success.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>
#include <zip.h>
#include <zlib.h>

#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/tables.h"
#include "support/test_support.h"

using testsupport::kAddressSanitizer;
using testsupport::RawDb;
using testsupport::ReadFile;
using testsupport::RunIgoconv;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The large runs are smaller in the sanitizer build, which is many times
// slower; what they check does not depend on the size.
constexpr int kScaleDown = kAddressSanitizer ? 5 : 1;

std::vector<std::uint8_t> GroupBlob(const std::u16string& name) {
  PoiGroup group;
  group.InitNew(name);
  std::vector<std::uint8_t> buffer(4096, 0);
  buffer.resize(static_cast<std::size_t>(group.WriteData(buffer.data(), 4096)));
  return buffer;
}

std::vector<std::uint8_t> LabelBlob(std::int32_t groupIndex, const std::u16string& name) {
  PoiLabel label;
  label.InitNew(groupIndex, name, u"", 160419168, 396361728);
  std::vector<std::uint8_t> buffer(4096, 0);
  buffer.resize(static_cast<std::size_t>(label.WriteData(buffer.data(), 4096)));
  return buffer;
}

// An igo.db with `pois` POIs in two groups and one track of `points` points.
void MakeDatabase(const std::string& path, int pois, int points) {
  RawDb raw(path);
  raw.CreateTable(kGroupTable);
  raw.CreateTable(kLabelTable);
  raw.CreateTable(kTrackTable);
  raw.Exec("begin");
  raw.Insert(kGroupTable, 0, 0, 0, std::nullopt, GroupBlob(u"First"));
  raw.Insert(kGroupTable, 0, 0, 0, std::nullopt, GroupBlob(u"Second"));
  for (int i = 0; i < pois; ++i) {
    const std::string name = "Old POI " + std::to_string(i);
    raw.Insert(kLabelTable, 0, i % 2, 0, std::nullopt,
               LabelBlob(i % 2, std::u16string(name.begin(), name.end())));
  }
  std::vector<std::uint8_t> track;
  for (int i = 0; i < points; ++i) {
    testsupport::PutLe32(track, static_cast<std::uint32_t>(1700000000 + i));
    testsupport::PutLe32(track, static_cast<std::uint32_t>(160419168 + i));
    testsupport::PutLe32(track, static_cast<std::uint32_t>(396361728 - i));
  }
  raw.Insert(kTrackTable, 0, 0, 0, std::nullopt, track);
  raw.Exec("commit");
}

// A KML document of `folders` folders holding `pois` placemarks in all.
std::string MakeKml(int folders, int pois) {
  std::string kml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<kml xmlns=\"http://earth.google.com/kml/2.0\">\n<Folder>\n<name>iGO POI</name>\n";
  kml.reserve(static_cast<std::size_t>(pois) * 140);
  for (int folder = 0; folder < folders; ++folder) {
    kml += "  <Folder>\n    <name>Folder " + std::to_string(folder) + "</name>\n";
    for (int i = folder; i < pois; i += folders) {
      kml += "    <Placemark>\n      <name>New POI " + std::to_string(i) +
             "</name>\n      <description>d</description>\n      <Point>\n        "
             "<coordinates>19." +
             std::to_string(i % 1000000) +
             ",47.25,0</coordinates>\n      </Point>\n    </Placemark>\n";
    }
    kml += "  </Folder>\n";
  }
  return kml + "</Folder>\n</kml>\n";
}

// The POI tables in a form that compares whole: every column of every row,
// the random values left out (each import draws its own).
std::string PoiTablesDigest(const std::string& path) {
  RawDb raw(path);
  std::uint64_t hash = 1469598103934665603ull;
  const auto mix = [&hash](const void* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      hash ^= static_cast<const std::uint8_t*>(bytes)[i];
      hash *= 1099511628211ull;
    }
  };
  std::size_t rows = 0;
  for (const char* table : {kGroupTable, kLabelTable}) {
    sqlite3_stmt* statement = nullptr;
    const std::string sql =
        std::string("select ID, F1, F2, HDR is null, DATA from ") + table + " order by ID";
    if (sqlite3_prepare_v2(raw.handle(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      return std::string("no ") + table;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      ++rows;
      for (int column = 0; column < 4; ++column) {
        const std::int64_t value = sqlite3_column_int64(statement, column);
        mix(&value, sizeof value);
      }
      const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, 4));
      std::vector<std::uint8_t> data(blob, blob + sqlite3_column_bytes(statement, 4));
      if (data.size() >= 9)
        std::fill(data.begin() + 5, data.begin() + 9, 0);  // randomValue
      mix(data.data(), data.size());
    }
    sqlite3_finalize(statement);
  }
  return std::to_string(rows) + " rows, " + std::to_string(hash);
}

std::string IntegrityCheck(const std::string& path) {
  RawDb raw(path);
  std::string result;
  sqlite3_exec(
      raw.handle(), "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] != nullptr ? values[0] : "null";
        return 0;
      },
      &result, nullptr);
  return result;
}

std::u16string Ascii16(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

// Whether igo.db's rollback journal still holds a transaction to undo: it
// begins with the journal header's magic number.
bool HotJournal(const std::string& database) {
  static const std::string kMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
  std::error_code error;
  if (!std::filesystem::exists(database + "-journal", error))
    return false;
  return ReadFile(database + "-journal").starts_with(kMagic);
}

// igo.db as `pristine` holds it, without a journal.
void CopyFresh(const std::string& pristine, const std::string& database) {
  std::filesystem::remove(database);
  std::filesystem::remove(database + "-journal");
  std::filesystem::copy_file(pristine, database);
}

// igo.db alone, as a user copies it to the device: a copy without the
// journal passes its integrity check and holds exactly the `old` tables.
void ExpectDatabaseAloneHolds(const std::string& database, const std::string& old) {
  const std::string alone = database + ".alone";
  std::filesystem::remove(alone);
  std::filesystem::copy_file(database, alone);
  EXPECT_EQ(IntegrityCheck(alone), "ok");
  EXPECT_EQ(PoiTablesDigest(alone), old);
  std::filesystem::remove(alone);
}

// A KML document whose POIs take more room than those of MakeDatabase.
std::string LongerNames(std::string kml) {
  std::string longer;
  longer.reserve(kml.size() * 2);
  std::size_t from = 0;
  for (std::size_t at = 0; (at = kml.find("<name>New", from)) != std::string::npos; from = at + 6)
    longer.append(kml, from, at + 6 - from).append("A longer name, as a real one may be: ");
  return longer.append(kml, from);
}

// Mode e on a file system that fills up: whenever it fails, SQLite's
// journal has been rolled back before the program ends, so that igo.db alone
// holds the old tables. A disk that fills while the transaction writes into
// the database file leaves a hot journal that SQLite itself cannot undo at
// once; the run rolls it back by opening the database again and says so.
TEST(FaultTest, ImportOnAFullDiskLeavesTheDatabaseWholeWithoutItsJournal) {
  constexpr int kPois = 60000 / kScaleDown;
  TempDir dir;
  const std::string pristine = dir.File("pristine.db");
  MakeDatabase(pristine, kPois, 0);
  const std::string old = PoiTablesDigest(pristine);
  const std::string kml = LongerNames(MakeKml(5, kPois));
  WriteFile(dir.File("igo.kml"), kml);
  const auto need = std::filesystem::file_size(pristine) + kml.size();

  const std::filesystem::path mount = dir.path() / "small-disk";
  std::filesystem::create_directory(mount);
  // The file system is unmounted on every path, before the directory goes.
  struct Unmount {
    const std::filesystem::path& at;
    bool mounted = false;
    void operator()() {
      if (mounted)
        ::umount(at.c_str());
      mounted = false;
    }
    ~Unmount() { (*this)(); }
  } unmountDisk{mount};
  // A file system of `extra` bytes more than the two files take, holding
  // them; false where this machine allows no mount.
  const auto mountDisk = [&](std::uintmax_t extra) {
    const std::string options = "size=" + std::to_string((need + extra) / 4096 * 4096 + 65536);
    if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, options.c_str()) != 0)
      return false;
    unmountDisk.mounted = true;
    std::error_code error;
    std::filesystem::copy_file(pristine, mount / "igo.db", error);
    if (!error)
      std::filesystem::copy_file(dir.File("igo.kml"), mount / "igo.kml", error);
    EXPECT_FALSE(error) << "the files do not fit: " << error.message();
    return !error;
  };
  if (!mountDisk(need))
    GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno)
                 << "): a full disk is not tried";
  unmountDisk();

  // The room an import needs, to 256 KiB: each run that fails on the way is
  // checked as well.
  int rolledBack = 0;
  const auto run = [&](std::uintmax_t extra) {
    EXPECT_TRUE(mountDisk(extra));
    const std::string database = (mount / "igo.db").string();
    // What the program says is kept outside the full disk.
    const std::string err = dir.File("run-stderr");
    auto result = RunIgoconv({"e"}, mount.string(), [&err] {
      if (!freopen("/dev/null", "w", stdout) || !freopen(err.c_str(), "w", stderr))
        _exit(126);
    });
    result.err = ReadFile(err);
    EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 1) << result.err;
    EXPECT_FALSE(HotJournal(database)) << extra;
    if (result.exitStatus == 1) {
      EXPECT_EQ(result.err.find("igoconv: cannot "), 0u) << result.err;
      EXPECT_NE(result.err.find(": database or disk is full\n"), std::string::npos) << result.err;
      ExpectDatabaseAloneHolds(database, old);
      if (result.err.find("igoconv: the unfinished import was rolled back: igo.db holds what it "
                          "held before\n") != std::string::npos)
        ++rolledBack;
    }
    unmountDisk();
    return result.exitStatus == 0;
  };
  std::uintmax_t low = 0;  // fails
  std::uintmax_t high = need;
  EXPECT_TRUE(run(high));
  while (high - low > (256 << 10)) {
    const std::uintmax_t middle = (low + high) / 2;
    (run(middle) ? high : low) = middle;
  }
  // The disk fills while the database file is written near the end of the
  // room the import needs.
  for (const int percent : {80, 86, 90, 93, 96, 98}) {
    SCOPED_TRACE(std::to_string(percent) + "% of the room needed");
    run(high * percent / 100);
  }
  std::cout << "an import needs " << (high >> 10) << " KiB more; " << rolledBack
            << " failed runs left a journal that was rolled back at the end\n";
}

// Mode e beyond a file-size limit is not ended by SIGXFSZ: it fails with a
// message, and igo.db alone holds the old tables once the journal is rolled
// back. The limit may fall into the database file or into its journal.
TEST(FaultTest, ImportBeyondTheFileSizeLimitFailsAndRollsBack) {
  constexpr int kPois = 60000 / kScaleDown;
  TempDir dir;
  const std::string pristine = dir.File("pristine.db");
  MakeDatabase(pristine, kPois, 0);
  const std::string old = PoiTablesDigest(pristine);
  WriteFile(dir.File("igo.kml"), LongerNames(MakeKml(5, kPois)));
  const std::string database = dir.File("igo.db");
  const auto size = static_cast<rlim_t>(std::filesystem::file_size(pristine));
  for (const rlim_t limit : {size / 2, size * 9 / 10, size + size / 4, size + size / 2}) {
    SCOPED_TRACE(std::to_string(limit) + " bytes at most");
    CopyFresh(pristine, database);
    const auto result = RunIgoconv({"e"}, dir.path().string(), [limit] {
      const rlimit fileSize{limit, limit};
      setrlimit(RLIMIT_FSIZE, &fileSize);
    });
    EXPECT_EQ(result.exitStatus, 1);
    // The system's reason, where SQLite still knows it.
    EXPECT_NE(result.err.find(": disk I/O error"), std::string::npos) << result.err;
    // Below the size of igo.db the pages an update changed may lie beyond
    // the limit, where no rollback can write them back: then the journal
    // stays, the message says so, and the next run restores igo.db.
    if (HotJournal(database)) {
      EXPECT_NE(result.err.find("igo.db-journal must stay beside igo.db"), std::string::npos)
          << result.err;
      EXPECT_LT(limit, size) << result.err;
      EXPECT_EQ(RunIgoconv({"t"}, dir.path().string()).exitStatus, 0);
    }
    EXPECT_FALSE(HotJournal(database)) << result.err;
    ExpectDatabaseAloneHolds(database, old);
  }
}

// A journal that cannot be rolled back now (here: a file-size limit below
// the database's size, after a writer ended in the middle of a transaction
// as a killed import does) must stay beside igo.db: the message says so,
// and the next run restores igo.db.
TEST(FaultTest, JournalThatCannotBeRolledBackNowIsKeptAndSaidSo) {
  TempDir dir;
  const std::string database = dir.File("igo.db");
  MakeDatabase(database, 3000, 0);
  const std::string old = PoiTablesDigest(database);
  WriteFile(dir.File("igo.kml"), MakeKml(5, 100));
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // A small cache makes SQLite write changed pages into igo.db before the
    // commit; the process ends without one.
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA cache_size = 2; begin; delete from WPOILABEL_V1;", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
      _exit(1);
    _exit(0);
  }
  int status = 0;
  waitpid(writer, &status, 0);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(HotJournal(database));

  const auto result = RunIgoconv({"e"}, dir.path().string(), [] {
    const rlimit fileSize{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &fileSize);
  });
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("igoconv: the unfinished import cannot be rolled back now (disk I/O "
                            "error (File too large)): igo.db-journal must stay beside igo.db, "
                            "whose contents are damaged without it; the next run of igoconv "
                            "restores the database\n"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(HotJournal(database));

  const auto next = RunIgoconv({"t"}, dir.path().string());
  EXPECT_EQ(next.exitStatus, 0) << next.err;
  EXPECT_FALSE(HotJournal(database));
  ExpectDatabaseAloneHolds(database, old);
}

// The journal of another program's transaction is none of a failed
// import's business: while that program holds the database (its journal
// written, as a large transaction does before its commit), the import waits,
// fails, and neither rolls the journal back nor reports it.
TEST(FaultTest, FailedImportLeavesAnotherProgramsJournalAlone) {
  TempDir dir;
  const std::string database = dir.File("igo.db");
  MakeDatabase(database, 300, 0);
  WriteFile(dir.File("igo.kml"), MakeKml(1, 10));
  RawDb other(database);
  other.Exec("PRAGMA cache_size = 2; begin; delete from WPOILABEL_V1;");
  ASSERT_TRUE(HotJournal(database));
  const auto result = RunIgoconv({"e"}, dir.path().string());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "igoconv: cannot open igo.db: database is locked: another program holds igo.db "
            "(waited 5 seconds for it)\n");
  EXPECT_TRUE(HotJournal(database));
  other.Exec("commit");
  EXPECT_EQ(RawDb(database).CountRows(kLabelTable), 0);
}

// Mode d beside a program that commits to the database again and again (a
// WAL database, as a running navigation program may keep it): every igo.kml
// holds the groups and the POIs of one state. Each commit renames every
// group and every POI after its generation.
TEST(FaultTest, ExportBesideAWriterWritesOneStateOfTheDatabase) {
  constexpr int kGroups = 4;
  constexpr int kPois = 40;
  TempDir dir;
  const std::string database = dir.File("igo.db");
  {
    RawDb raw(database);
    raw.Exec("PRAGMA journal_mode = WAL");
    raw.CreateTable(kGroupTable);
    raw.CreateTable(kLabelTable);
    raw.Exec("begin");
    for (int group = 0; group < kGroups; ++group)
      raw.Insert(kGroupTable, group + 1, 0, 0, std::nullopt,
                 GroupBlob(Ascii16("Gen 0 group " + std::to_string(group))));
    for (int poi = 0; poi < kPois; ++poi)
      raw.Insert(kLabelTable, poi + 1, poi % kGroups, 0, std::nullopt,
                 LabelBlob(poi % kGroups, Ascii16("Gen 0 POI " + std::to_string(poi))));
    raw.Exec("commit");
  }

  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK)
      _exit(1);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "update WPOIGLOUP_V1 set DATA = ?2 where ID = ?1", -1, &update, nullptr);
    sqlite3_stmt* updateLabel = nullptr;
    sqlite3_prepare_v2(db, "update WPOILABEL_V1 set DATA = ?2 where ID = ?1", -1, &updateLabel,
                       nullptr);
    const auto set = [](sqlite3_stmt* statement, int id, const std::vector<std::uint8_t>& blob) {
      sqlite3_bind_int(statement, 1, id);
      sqlite3_bind_blob(statement, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
      sqlite3_step(statement);
      sqlite3_reset(statement);
    };
    // Runs until it is ended, for a minute at most.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (int generation = 1; std::chrono::steady_clock::now() < end; ++generation) {
      const std::string gen = "Gen " + std::to_string(generation) + " ";
      sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
      for (int group = 0; group < kGroups; ++group)
        set(update, group + 1, GroupBlob(Ascii16(gen + "group " + std::to_string(group))));
      for (int poi = 0; poi < kPois; ++poi)
        set(updateLabel, poi + 1,
            LabelBlob(poi % kGroups, Ascii16(gen + "POI " + std::to_string(poi))));
      sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    }
    _exit(0);
  }

  int exports = 0;
  int torn = 0;
  std::set<std::string> generations;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end) {
    const auto result = RunIgoconv({"d"}, dir.path().string());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string kml = ReadFile(dir.File("igo.kml"));
    std::set<std::string> seen;
    for (std::size_t at = 0; (at = kml.find("<name>Gen ", at)) != std::string::npos; ++at)
      seen.insert(kml.substr(at + 10, kml.find(' ', at + 10) - (at + 10)));
    ++exports;
    torn += seen.size() == 1 ? 0 : 1;
    generations.insert(seen.begin(), seen.end());
  }
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  std::cout << exports << " exports saw " << generations.size() << " generations\n";
  EXPECT_EQ(torn, 0) << "of " << exports << " exports";
  EXPECT_GT(generations.size(), 2u);
}

// A FIFO named igo.db would make every mode wait for a writer for ever; a
// directory is no database either. Neither is waited on or changed.
TEST(FaultTest, DatabaseThatIsNoRegularFileIsRefused) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* message;
  } cases[] = {
      {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
       "igoconv: cannot open igo.db: it is a FIFO, not a regular file\n"},
      {"directory", [](const std::string& path) { std::filesystem::create_directory(path); },
       "igoconv: cannot open igo.db: it is a directory\n"},
  };
  for (const auto& test : cases) {
    for (const char* mode : {"d", "e", "t"}) {
      SCOPED_TRACE(std::string(test.what) + ", mode " + mode);
      TempDir dir;
      test.make(dir.File("igo.db"));
      WriteFile(dir.File("igo.kml"), "previous kml");
      const auto before = testsupport::DirectoryEntries(dir.path());
      // A run that waits is ended after a while, and fails the test.
      const auto result = RunIgoconv({mode}, dir.path().string(), [] { alarm(10); });
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, test.message);
      EXPECT_EQ(testsupport::DirectoryEntries(dir.path()), before);
      EXPECT_EQ(ReadFile(dir.File("igo.kml")), "previous kml");
    }
  }
}

// A lock that another program holds for a moment is waited for.
TEST(FaultTest, ExportsWaitForALockHeldForAMoment) {
  TempDir dir;
  {
    RawDb raw(dir.File("igo.db"));
    raw.CreateTable("TRACKS_V1");
    raw.CreateTable("WPOIGLOUP_V1");
  }
  for (const char* mode : {"d", "t"}) {
    SCOPED_TRACE(mode);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      // Holds the database locked for one second, then lets it go.
      sqlite3* db = nullptr;
      if (sqlite3_open(dir.File("igo.db").c_str(), &db) != SQLITE_OK ||
          sqlite3_exec(db, "begin exclusive", nullptr, nullptr, nullptr) != SQLITE_OK)
        _exit(1);
      if (write(ready[1], "x", 1) != 1)
        _exit(1);
      sleep(1);
      sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    const auto result = RunIgoconv({mode}, dir.path().string());
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
  }
}

namespace {

// In the child process: `fd` becomes a pipe whose reader has gone, as in
// "igoconv e | head -n 1" once head has ended.
void ClosedPipeAs(int fd) {
  int ends[2];
  if (pipe(ends) != 0)
    _exit(126);
  close(ends[0]);
  dup2(ends[1], fd);
  close(ends[1]);
}

}  // namespace

// A standard output or error whose reader has gone does not end the run:
// the lines are dropped and the conversion finishes on its own merits.
TEST(FaultTest, ClosedStandardOutputDoesNotCutAConversionShort) {
  TempDir dir;
  RawDb(dir.File("igo.db")).CreateTable("TRACKS_V1");
  WriteFile(dir.File("igo.kml"), MakeKml(1, 3500));
  for (const int fd : {1, 2}) {
    SCOPED_TRACE(fd == 1 ? "standard output" : "standard error");
    // The import prints progress lines, and a warning about a text.
    const auto import = RunIgoconv({"e"}, dir.path().string(), [fd] { ClosedPipeAs(fd); });
    EXPECT_EQ(import.exitStatus, 0);
    EXPECT_EQ(RawDb(dir.File("igo.db")).CountRows("WPOILABEL_V1"), 3500);
    EXPECT_FALSE(std::filesystem::exists(dir.File("igo.db-journal")));
    for (const char* mode : {"d", "t"}) {
      const auto result = RunIgoconv({mode}, dir.path().string(), [fd] { ClosedPipeAs(fd); });
      EXPECT_EQ(result.exitStatus, 0) << mode;
    }
    EXPECT_NE(ReadFile(dir.File("igo.kml")).find("<name>New POI 3499</name>"), std::string::npos);
  }
  // Mode d warns on standard error about POIs whose group does not exist,
  // after igo.kml is in place.
  RawDb(dir.File("igo.db")).Exec("delete from WPOIGLOUP_V1");
  ASSERT_NE(RunIgoconv({"d"}, dir.path().string()).err, "");
  const auto decode = RunIgoconv({"d"}, dir.path().string(), [] { ClosedPipeAs(2); });
  EXPECT_EQ(decode.exitStatus, 0);
}

// Runs igoconv in `dir` as a user who is not the owner of the files the
// tests make, so that their permissions hold: as the superuser, who may
// write anywhere, the program runs as nobody, from a copy in a folder that
// user can reach (the build may lie in a folder only its owner may enter).
RunResult RunAsAnotherUser(const std::vector<std::string>& args, const std::string& dir) {
  namespace fs = std::filesystem;
  const bool asOther = geteuid() == 0;
  TempDir programDir;
  std::string program;
  if (asOther) {
    program = programDir.File("igoconv");
    fs::copy_file(testsupport::IgoconvBinary(), program);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(programDir.path(), fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
  }
  return RunIgoconv(
      args, dir,
      [asOther] {
        if (asOther && (setgid(65534) != 0 || setuid(65534) != 0))
          _exit(126);
      },
      program);
}

// igo.db that its user may not write (the file, or its folder, where SQLite
// makes the journal): a dry run only reads it and says what a writable
// copy's dry run says; an import is refused in one line naming the file,
// before it reads anything (its file does not even exist), and nothing is
// made or changed beside igo.db.
TEST(FaultTest, DatabaseThatCannotBeWrittenIsReadByADryRunAndRefusedToAnImport) {
  namespace fs = std::filesystem;
  TempDir writable;
  MakeDatabase(writable.File("igo.db"), 40, 10);
  WriteFile(writable.File("igo.kml"), MakeKml(2, 30));
  const std::string database = testsupport::ReadBytes(writable.File("igo.db"));
  const struct {
    const char* what;
    fs::perms file;
    fs::perms folder;
    const char* refusal;
  } cases[] = {
      {"read-only file", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
       fs::perms::all, "igoconv: igo.db is read-only: nothing was changed\n"},
      {"read-only folder", fs::perms::all,
       fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
           fs::perms::others_read | fs::perms::others_exec,
       "igoconv: the folder of igo.db must be writable for the journal igo.db-journal: nothing "
       "was changed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--add"}}) {
      SCOPED_TRACE(options.empty() ? "update" : "--add");
      std::vector<std::string> dry = {"e", "--dry-run"};
      dry.insert(dry.end(), options.begin(), options.end());
      const RunResult expected = RunIgoconv(dry, writable.path().string());
      ASSERT_EQ(expected.exitStatus, 0) << expected.err;

      TempDir dir;
      WriteFile(dir.File("igo.db"), database);
      WriteFile(dir.File("igo.kml"), MakeKml(2, 30));
      fs::permissions(dir.File("igo.db"), c.file);
      fs::permissions(dir.File("igo.kml"), fs::perms::all);
      fs::permissions(dir.path(), c.folder);
      const auto entries = testsupport::DirectoryEntries(dir.path());

      const RunResult preview = RunAsAnotherUser(dry, dir.path().string());
      EXPECT_EQ(preview.exitStatus, 0) << preview.err;
      EXPECT_EQ(preview.out, expected.out);
      EXPECT_EQ(preview.err, expected.err);
      EXPECT_EQ(testsupport::DirectoryEntries(dir.path()), entries);

      std::vector<std::string> real = {"e"};
      real.insert(real.end(), options.begin(), options.end());
      real.push_back("missing.kml");
      const RunResult import = RunAsAnotherUser(real, dir.path().string());
      EXPECT_EQ(import.exitStatus, 1);
      EXPECT_EQ(import.out, "");
      EXPECT_EQ(import.err, c.refusal);
      EXPECT_EQ(testsupport::DirectoryEntries(dir.path()), entries);

      fs::permissions(dir.path(), fs::perms::owner_all);
      EXPECT_EQ(testsupport::ReadBytes(dir.File("igo.db")), database);
    }
  }
}

// An export that reaches the file-size limit fails with one line: the
// previous file stays and no temporary file is left.
TEST(FaultTest, ExportBeyondTheFileSizeLimitFailsAndKeepsThePreviousFile) {
  TempDir dir;
  MakeDatabase(dir.File("igo.db"), 3000, 5000);
  const struct {
    const char* mode;
    const char* file;
  } cases[] = {{"d", "igo.kml"}, {"t", "igo.gpx"}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.mode);
    WriteFile(dir.File(test.file), "previous");
    const auto before = testsupport::DirectoryEntries(dir.path());
    const auto result = RunIgoconv({test.mode}, dir.path().string(), [] {
      const rlimit limit{100000, 100000};
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("igoconv: cannot write ") + test.file + ": File too large\n");
    EXPECT_EQ(ReadFile(dir.File(test.file)), "previous");
    EXPECT_EQ(testsupport::DirectoryEntries(dir.path()), before);
    // Without the limit the same export succeeds.
    EXPECT_EQ(RunIgoconv({test.mode}, dir.path().string()).exitStatus, 0);
    EXPECT_GT(ReadFile(dir.File(test.file)).size(), 100000u);
  }
}

// With too little memory an import either completes or ends with one line
// and exit status 1, never by a signal, and the database holds exactly the
// old tables or exactly the new ones.
TEST(FaultTest, ImportWithTooLittleMemoryFailsCleanly) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limits allow";
  TempDir dir;
  MakeDatabase(dir.File("igo.db"), 100, 0);
  WriteFile(dir.File("igo.kml"), MakeKml(7, 60000));
  const std::string old = PoiTablesDigest(dir.File("igo.db"));
  bool outOfMemorySeen = false;
  // From little more than the program itself needs to start: the import holds
  // a few megabytes beside its own.
  for (const rlim_t megabytes : {16, 20, 24, 28, 32, 40, 60, 80, 100, 130, 170}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    const auto result = RunIgoconv({"e"}, dir.path().string(), [megabytes] {
      const rlimit limit{megabytes << 20, megabytes << 20};
      setrlimit(RLIMIT_AS, &limit);
    });
    ASSERT_TRUE(result.exitStatus == 0 || result.exitStatus == 1) << result.err;
    EXPECT_EQ(IntegrityCheck(dir.File("igo.db")), "ok");
    if (result.exitStatus == 1) {
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      EXPECT_EQ(PoiTablesDigest(dir.File("igo.db")), old);
      outOfMemorySeen = outOfMemorySeen || result.err == "igoconv: out of memory\n";
    } else {
      EXPECT_NE(PoiTablesDigest(dir.File("igo.db")), old);
      break;
    }
  }
  EXPECT_TRUE(outOfMemorySeen);
}

// The memory an import needs does not grow with the document: 32 MB of
// empty elements, as igo.kml and inflated from a small igo.kmz, are read
// within an address space of 48 MB (a tree of them took 32 bytes each), and
// so are 4.6 million elements nested in each other, walked twice (the
// document names itself after its subfolder). The archive carries 256 KiB of random
// bytes beside the document, so that the document stays within what an
// archive of its size may inflate to.
TEST(FaultTest, ImportMemoryDoesNotGrowWithTheDocument) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
  constexpr std::size_t kSize = 32u << 20;
  std::string flat = "<kml><Document><name>D</name>";
  flat.reserve(kSize);
  while (flat.size() < kSize) flat += "<a/>";
  flat += "</Document></kml>";
  constexpr std::size_t kDepth = kSize / 7;
  std::string nested = "<kml><Document><Folder/><name>D</name>";
  nested.reserve(kSize + 64);
  for (std::size_t i = 0; i < kDepth; ++i) nested += "<a>";
  for (std::size_t i = 0; i < kDepth; ++i) nested += "</a>";
  nested += "</Document></kml>";
  for (const std::string* kml : {&flat, &nested}) {
    for (const char* file : {"igo.kml", "igo.kmz"}) {
      SCOPED_TRACE(std::string(file) + (kml == &flat ? ", flat" : ", nested"));
      TempDir dir;
      MakeDatabase(dir.File("igo.db"), 10, 0);
      if (std::string(file) == "igo.kml") {
        WriteFile(dir.File(file), *kml);
      } else {
        int error = 0;
        zip_t* archive = zip_open(dir.File(file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(archive, nullptr);
        zip_source_t* source = zip_source_buffer(archive, kml->data(), kml->size(), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(archive, "doc.kml", source, 0), 0);
        std::mt19937 random(16);
        std::string noise(256u << 10, '\0');
        for (char& c : noise) c = static_cast<char>(random());
        zip_source_t* padding = zip_source_buffer(archive, noise.data(), noise.size(), 0);
        ASSERT_NE(padding, nullptr);
        ASSERT_GE(zip_file_add(archive, "images/noise.png", padding, 0), 0);
        ASSERT_EQ(zip_close(archive), 0);
        ASSERT_LT(std::filesystem::file_size(dir.File(file)), 1u << 20);
      }
      const auto result = RunIgoconv({"e"}, dir.path().string(), [] {
        const rlimit limit{48u << 20, 48u << 20};
        setrlimit(RLIMIT_AS, &limit);
      });
      EXPECT_EQ(result.exitStatus, 0) << result.err;
      EXPECT_NE(result.err.find("holds no placemark; every POI it could show is deleted"),
                std::string::npos)
          << result.err;
    }
  }
}

// Killed at any moment of a large import, the database passes its integrity
// check and holds exactly the old POI tables or exactly the new ones.
TEST(FaultTest, ImportKilledAtAnyMomentLeavesOldOrNewTables) {
  constexpr int kPois = 200000 / kScaleDown;
  TempDir dir;
  const std::string pristine = dir.File("pristine.db");
  MakeDatabase(pristine, 500, 0);
  WriteFile(dir.File("igo.kml"), MakeKml(20, kPois));
  const std::string database = dir.File("igo.db");
  const std::string old = PoiTablesDigest(pristine);

  // A run to the end gives the new tables and the time an import takes.
  std::filesystem::copy_file(pristine, database);
  const auto start = std::chrono::steady_clock::now();
  const auto full = RunIgoconv({"e"}, dir.path().string());
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(full.exitStatus, 0) << full.err;
  const std::string fresh = PoiTablesDigest(database);
  ASSERT_NE(fresh, old);
  ASSERT_EQ(fresh.substr(0, fresh.find(' ')), std::to_string(kPois + 20));

  int oldSeen = 0;
  int newSeen = 0;
  for (const int percent : {5, 25, 50, 75, 90, 97}) {
    SCOPED_TRACE(std::to_string(percent) + "% of a run");
    std::filesystem::remove(database);
    std::filesystem::remove(database + "-journal");
    std::filesystem::copy_file(pristine, database);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0 || !freopen("/dev/null", "w", stdout) ||
          !freopen("/dev/null", "w", stderr))
        _exit(126);
      execl(IGOCONV_BINARY, IGOCONV_BINARY, "e", static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(took * percent / 100);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // An export, which opens the database read-only, still reads it: what
    // the killed import left is rolled back first.
    const auto tracks = RunIgoconv({"t"}, dir.path().string());
    EXPECT_EQ(tracks.exitStatus, 0) << tracks.err;
    EXPECT_EQ(IntegrityCheck(database), "ok");
    const std::string now = PoiTablesDigest(database);
    EXPECT_TRUE(now == old || now == fresh) << now;
    oldSeen += now == old ? 1 : 0;
    newSeen += now == fresh ? 1 : 0;
  }
  std::cout << "killed runs: " << oldSeen << " left the old tables, " << newSeen
            << " the new ones\n";
  EXPECT_GT(oldSeen, 0);
}

// Killed while it writes, even by SIGKILL, an export leaves the previous
// file or the complete new one, and no temporary file.
TEST(FaultTest, ExportKilledWhileWritingLeavesNoTemporaryFile) {
  TempDir dir;
  MakeDatabase(dir.File("igo.db"), 50000 / kScaleDown, 100000 / kScaleDown);
  for (const char* mode : {"d", "t"}) {
    SCOPED_TRACE(mode);
    const std::string file = dir.File(mode[0] == 'd' ? "igo.kml" : "igo.gpx");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunIgoconv({mode}, dir.path().string()).exitStatus, 0);
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string complete = ReadFile(file);
    WriteFile(file, "previous");
    const auto before = testsupport::DirectoryEntries(dir.path());
    for (const int percent : {30, 60, 90}) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0 || !freopen("/dev/null", "w", stderr))
          _exit(126);
        execl(IGOCONV_BINARY, IGOCONV_BINARY, mode, static_cast<char*>(nullptr));
        _exit(127);
      }
      std::this_thread::sleep_for(took * percent / 100);
      kill(pid, SIGKILL);
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_EQ(testsupport::DirectoryEntries(dir.path()), before) << percent << "%";
      const std::string now = ReadFile(file);
      EXPECT_TRUE(now == "previous" || now == complete) << percent << "%: " << now.size();
      WriteFile(file, "previous");
    }
  }
}

void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A zip archive whose one entry "doc.kml" inflates to `inflated` zero bytes
// (a "zip bomb": deflate packs them about 1000 times), stating `statedSize`
// as its inflated size.
std::string ZipBomb(std::uint32_t inflated, std::uint32_t statedSize) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_RLE), Z_OK);
  const std::vector<unsigned char> zeros(1 << 20, 0);
  std::vector<unsigned char> chunk(1 << 16);
  std::string data;
  uLong crc = crc32(0, nullptr, 0);
  for (std::uint32_t done = 0; done < inflated;) {
    const auto size = static_cast<uInt>(std::min<std::uint32_t>(zeros.size(), inflated - done));
    crc = crc32(crc, zeros.data(), size);
    done += size;
    stream.next_in = const_cast<unsigned char*>(zeros.data());
    stream.avail_in = size;
    const int flush = done == inflated ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = chunk.data();
      stream.avail_out = static_cast<uInt>(chunk.size());
      deflate(&stream, flush);
      data.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);

  const std::string name = "doc.kml";
  const auto common = [&](std::string& out) {
    PutLe(out, 20, 2);    // version needed
    PutLe(out, 0, 2);     // flags
    PutLe(out, 8, 2);     // deflate
    PutLe(out, 0, 2);     // time
    PutLe(out, 0x21, 2);  // date: 1980-01-01
    PutLe(out, static_cast<std::uint32_t>(crc), 4);
    PutLe(out, static_cast<std::uint32_t>(data.size()), 4);
    PutLe(out, statedSize, 4);
    PutLe(out, static_cast<std::uint32_t>(name.size()), 2);
    PutLe(out, 0, 2);  // extra field
  };
  std::string zip;
  PutLe(zip, 0x04034b50, 4);
  common(zip);
  zip += name + data;
  const auto directory = static_cast<std::uint32_t>(zip.size());
  PutLe(zip, 0x02014b50, 4);
  PutLe(zip, 20, 2);  // made by
  common(zip);
  PutLe(zip, 0, 2);  // comment
  PutLe(zip, 0, 2);  // disk
  PutLe(zip, 0, 2);  // internal attributes
  PutLe(zip, 0, 4);  // external attributes
  PutLe(zip, 0, 4);  // offset of the local header
  zip += name;
  const auto directorySize = static_cast<std::uint32_t>(zip.size()) - directory;
  PutLe(zip, 0x06054b50, 4);
  PutLe(zip, 0, 4);  // disks
  PutLe(zip, 1, 2);
  PutLe(zip, 1, 2);
  PutLe(zip, directorySize, 4);
  PutLe(zip, directory, 4);
  PutLe(zip, 0, 2);
  return zip;
}

// An archive entry that would inflate far beyond what a document of its
// size holds ends the import with one line, whether the archive states the
// size or hides it, within a memory limit that inflating it would break;
// the database stays as it was.
TEST(FaultTest, ZipBombIsRefusedWithoutInflatingIt) {
  constexpr std::uint32_t kInflated = 256u << 20;
  TempDir dir;
  MakeDatabase(dir.File("igo.db"), 10, 0);
  const std::string old = PoiTablesDigest(dir.File("igo.db"));
  std::string bomb = ZipBomb(kInflated, kInflated);
  ASSERT_LT(bomb.size(), kInflated / 500);
  for (const std::uint32_t stated : {kInflated, 1000u}) {
    SCOPED_TRACE(stated);
    // The inflated size in the local header and in the central directory.
    std::string size;
    PutLe(size, stated, 4);
    bomb.replace(22, 4, size);
    bomb.replace(bomb.rfind("PK\x01\x02") + 24, 4, size);
    WriteFile(dir.File("bomb.kmz"), bomb);
    const auto result = RunIgoconv({"e", "bomb.kmz"}, dir.path().string(), [] {
      if (!kAddressSanitizer) {
        const rlimit limit{rlim_t{160} << 20, rlim_t{160} << 20};
        setrlimit(RLIMIT_AS, &limit);
      }
    });
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(
        result.err.starts_with("igoconv: bomb.kmz: doc.kml in the archive inflates to "
                               "more than "))
        << result.err;
    EXPECT_NE(result.err.find("a zip bomb, not a document; refused"), std::string::npos);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(PoiTablesDigest(dir.File("igo.db")), old);
  }
}

// The bound on what an archive inflates to holds for every entry an import
// reads together: a small archive whose document and the documents it links
// to each stay below it, but not together, is refused in one line naming
// the archive and the total, and the database stays as it was. Linked
// documents are read as they inflate: when they fit the bound, they are
// imported within a memory limit far below what they inflate to.
TEST(FaultTest, KmzBoundHoldsForTheDocumentAndItsLinksTogether) {
  TempDir dir;
  MakeDatabase(dir.File("igo.db"), 10, 0);
  const std::string old = PoiTablesDigest(dir.File("igo.db"));
  const auto document = [](const std::string& links, std::size_t padding) {
    std::string kml = "<kml><Document><name>D</name>" + links +
                      "<Folder><name>F</name><Placemark><name>P</name><Point><coordinates>1,2"
                      "</coordinates></Point></Placemark>";
    kml.reserve(kml.size() + padding + 32);
    for (std::size_t i = 0; i < padding / 4; ++i) kml += "<a/>";
    return kml + "</Folder></Document></kml>";
  };
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const struct {
    std::size_t main;
    std::size_t linked;
    int links;
    const char* refusal;  // none: imported
  } cases[] = {
      {10 * kMiB, 10 * kMiB, 1, "doc.kml and the 1 document it links to"},
      {1 * kMiB, 6 * kMiB, 3, "doc.kml and the 3 documents it links to"},
      {kMiB / 2, 7 * kMiB, 2, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.links);
    const std::string path = dir.File("linked.kmz");
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    std::string links;
    for (int i = 0; i < c.links; ++i)
      links += "<NetworkLink><name>L</name><Link><href>linked" + std::to_string(i) +
               ".kml</href></Link></NetworkLink>";
    std::vector<std::pair<std::string, std::string>> entries = {
        {"doc.kml", document(links, c.main)}};
    for (int i = 0; i < c.links; ++i)
      entries.emplace_back("linked" + std::to_string(i) + ".kml", document("", c.linked));
    for (const auto& [name, bytes] : entries) {
      zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
      ASSERT_NE(source, nullptr);
      ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
    ASSERT_LT(std::filesystem::file_size(path), 80000u);  // the bound is 16 MiB

    const auto result = RunIgoconv({"e", "linked.kmz"}, dir.path().string(), [] {
      if (!kAddressSanitizer) {
        const rlimit limit{rlim_t{64} << 20, rlim_t{64} << 20};
        setrlimit(RLIMIT_AS, &limit);
      }
    });
    if (c.refusal != nullptr) {
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.err, "igoconv: linked.kmz: " + std::string(c.refusal) +
                                " inflate to more than 16777216 bytes in all (200 times the "
                                "archive, at least 16 MiB): a zip bomb, not a document; refused\n");
      EXPECT_EQ(PoiTablesDigest(dir.File("igo.db")), old);
    } else {
      EXPECT_EQ(result.exitStatus, 0) << result.err;
      EXPECT_NE(result.err.find(std::to_string(c.links + 1) + " added"), std::string::npos)
          << result.err;
    }
  }
}

}  // namespace
