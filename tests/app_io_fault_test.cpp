// The program under every I/O fault and power cut that SQLite can meet: the
// import and the export run in this process, in a child forked for each
// run, over the fault-injecting VFS of support/fault_vfs.h. Every call of
// the database file and its journal is failed in turn, once and for good,
// and the power is cut at every sync. After each run igo.db, opened with
// the plain VFS, passes its integrity check and holds exactly its old rows
// or exactly the new ones, and no journal is left that the next run could
// not use.
//
// IGOCONV_FAULT_STRIDE=1 in the environment runs every point of every case
// (tools/io-faults-long.sh); the suite runs every point of the smallest
// case and every third to seventh of the others. IGOCONV_FAULT_LOG=1 has
// SQLite log its errors into each run's standard error.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "app/driver.h"
#include "app/globals.h"
#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/tables.h"
#include "support/device_db.h"
#include "support/fault_vfs.h"
#include "support/test_support.h"

using testsupport::FaultVfs;
using testsupport::kAddressSanitizer;
using testsupport::RawDb;
using testsupport::ReadBytes;
using testsupport::RunIgoconv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Every how many points a run is made: 1 runs every point. The sanitizer
// build, many times slower, takes a wider spread.
std::int64_t Stride(std::int64_t normal) {
  if (const char* forced = std::getenv("IGOCONV_FAULT_STRIDE"))
    return std::max<std::int64_t>(1, std::atoll(forced));
  return kAddressSanitizer ? normal * 4 : normal;
}

// One run of the program in a child process, as `igoconv args...` in `dir`.
struct ChildRun {
  int exitStatus = -1;  // FaultVfs::kCutExitStatus when the power went during the run
  std::string out;
  std::string err;
  std::vector<FaultVfs::Call> calls;
};

std::string ReadAll(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error) ? ReadBytes(path) : std::string();
}

// Runs the program's driver in a forked child with the fault VFS as the
// default VFS, its output into files of `logs`. The child ends as the
// program does: the driver, then the connection closed; with a cut in the
// plan, the power goes at the end if it did not go before.
ChildRun RunWithVfs(const std::string& dir, const std::string& logs,
                    const std::vector<std::string>& args, const FaultVfs::Plan& plan) {
  const std::string outFile = logs + "/out";
  const std::string errFile = logs + "/err";
  const std::string callsFile = logs + "/calls";
  std::filesystem::remove(callsFile);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0)
    return {};
  if (pid == 0) {
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::chdir(dir.c_str()) != 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || gDatabase.IsOpen())
      _exit(125);
    if (std::getenv("IGOCONV_FAULT_LOG") != nullptr) {
      sqlite3_shutdown();
      sqlite3_config(
          SQLITE_CONFIG_LOG,
          +[](void*, int code, const char* message) {
            std::fprintf(stderr, "sqlite log %d: %s\n", code, message);
          },
          nullptr);
      sqlite3_initialize();
    }
    int status = 0;
    std::vector<FaultVfs::Call> calls;
    {
      FaultVfs vfs(plan);
      std::vector<std::string> words = {"igoconv"};
      words.insert(words.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      status = RunDriver(static_cast<int>(words.size()), argv.data());
      std::fflush(stdout);
      std::fflush(stderr);
      gGroups.Clear();
      gDatabase.Close();
      if (plan.cut != FaultVfs::Cut::kNone)
        vfs.CutPower();
      calls = vfs.calls();
    }
    const int record = ::open(callsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (record < 0 ||
        ::write(record, calls.data(), calls.size()) != static_cast<ssize_t>(calls.size()))
      _exit(124);
    ::close(record);
    _exit(status);
  }
  int wait = 0;
  waitpid(pid, &wait, 0);
  ChildRun run;
  run.exitStatus = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
  run.out = ReadAll(outFile);
  run.err = ReadAll(errFile);
  const std::string calls = ReadAll(callsFile);
  for (const char call : calls) run.calls.push_back(static_cast<FaultVfs::Call>(call));
  return run;
}

// Every table of the database as text, one line a row, in ID order; with
// `maskRandom` the random value of each POI and group record (bytes 5 to 8
// of DATA, drawn anew by each import) is left out.
std::string Tables(sqlite3* db, bool maskRandom) {
  std::string text;
  std::vector<std::string> names;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "select name from sqlite_master where type='table' order by name", -1,
                         &statement, nullptr) != SQLITE_OK)
    return "unreadable schema";
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  sqlite3_finalize(statement);
  if (step != SQLITE_DONE)
    return "unreadable schema";
  for (const std::string& name : names) {
    const bool pois = name == kGroupTable || name == kLabelTable;
    const std::string data = maskRandom && pois
                                 ? "hex(substr(DATA, 1, 5)) || '-' || hex(substr(DATA, 10))"
                                 : "hex(DATA)";
    const std::string sql =
        "select ID || '|' || ifnull(F1, 'null') || '|' || ifnull(F2, 'null')"
        " || '|' || ifnull(hex(HDR), 'null') || '|' || ifnull(" +
        data + ", 'null') from " + name + " order by ID";
    text += name + ":\n";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      return "unreadable table " + name;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
      text += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)) + std::string("\n");
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE)
      return "unreadable table " + name;
  }
  return text;
}

std::string IntegrityCheck(sqlite3* db) {
  std::string result;
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] != nullptr ? values[0] : "null";
        return 0;
      },
      &result, nullptr);
  return result;
}

bool HotJournal(const std::string& database) {
  static const std::string kMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
  return ReadAll(database + "-journal").starts_with(kMagic);
}

// What a database holds: its tables exactly, with the random values left
// out, and the integrity check's answer.
struct State {
  std::string exact;
  std::string masked;
  std::string integrity;
};

// Opens `path` as the next run of the program would, with the plain VFS
// and for writing, so that a journal left behind is rolled back. The tables
// with the random values left out are read only when they differ from
// `old`.
State ReadState(const std::string& path, const State* old = nullptr) {
  State state;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    state.integrity = std::string("cannot open: ") + sqlite3_errmsg(db);
  } else {
    state.integrity = IntegrityCheck(db);
    state.exact = Tables(db, false);
    state.masked = old != nullptr && state.exact == old->exact ? old->masked : Tables(db, true);
  }
  sqlite3_close(db);
  return state;
}

std::vector<std::uint8_t> GroupBlob(const std::u16string& name) {
  PoiGroup group;
  group.InitNew(name);
  std::vector<std::uint8_t> buffer(4096, 0);
  buffer.resize(static_cast<std::size_t>(group.WriteData(buffer.data(), 4096)));
  return buffer;
}

std::vector<std::uint8_t> LabelBlob(std::int32_t groupIndex, const std::string& name,
                                    std::int32_t longitude) {
  PoiLabel label;
  label.InitNew(groupIndex, std::u16string(name.begin(), name.end()), u"on the way", longitude,
                396361728);
  std::vector<std::uint8_t> buffer(4096, 0);
  buffer.resize(static_cast<std::size_t>(label.WriteData(buffer.data(), 4096)));
  return buffer;
}

// An igo.db with `pois` POIs in two groups (none with `pois` 0: empty POI
// tables) and a track.
void MakeDatabase(const std::string& path, int pois) {
  RawDb raw(path);
  raw.CreateTable(kGroupTable);
  raw.CreateTable(kLabelTable);
  raw.CreateTable(kTrackTable);
  raw.Exec("begin");
  if (pois > 0) {
    raw.Insert(kGroupTable, 0, 0, 0, std::nullopt, GroupBlob(u"First"));
    raw.Insert(kGroupTable, 0, 0, 0, std::nullopt, GroupBlob(u"Second"));
  }
  for (int i = 0; i < pois; ++i)
    raw.Insert(kLabelTable, 0, i % 2, 0, std::nullopt,
               LabelBlob(i % 2, "Old POI " + std::to_string(i), 160419168 + 1000 * i));
  std::vector<std::uint8_t> track;
  for (int i = 0; i < 50; ++i) {
    testsupport::PutLe32(track, static_cast<std::uint32_t>(1700000000 + i));
    testsupport::PutLe32(track, static_cast<std::uint32_t>(160419168 + i));
    testsupport::PutLe32(track, static_cast<std::uint32_t>(396361728 - i));
  }
  raw.Insert(kTrackTable, 0, 0, 0, std::nullopt, track);
  raw.Exec("commit");
}

// A folder of `count` new placemarks.
std::string NewFolder(const std::string& name, int count) {
  std::string kml = "  <Folder>\n    <name>" + name + "</name>\n";
  for (int i = 0; i < count; ++i)
    kml += "    <Placemark>\n      <name>" + name + " " + std::to_string(i) +
           "</name>\n      <description>new</description>\n      <Point>\n        "
           "<coordinates>16." +
           std::to_string(100 + i) + ",48.25,0</coordinates>\n      </Point>\n    </Placemark>\n";
  return kml + "  </Folder>\n";
}

using testsupport::PlacemarkOf;
using testsupport::Replaced;

// What a failed import says when its commit reached the file all the same.
constexpr const char* kHoldsTheImport =
    "igoconv: igo.db holds the import, but it may not be on "
    "the medium yet: ";

// One case: a database, the files beside it, a command line.
struct Case {
  std::string what;
  std::vector<std::string> args;
  std::string database;                      // the bytes of igo.db before the run
  std::map<std::string, std::string> files;  // the other files of the folder
  std::int64_t stride = 1;                   // of the points run in the suite
  bool refused = false;                      // the program refuses the run: never a success
  bool changes = true;                       // a success changes the rows
};

// What a set of runs gave.
struct Tally {
  std::int64_t runs = 0;
  std::int64_t succeeded = 0;    // said so, with the new rows
  std::int64_t failedOld = 0;    // said it failed, old rows
  std::int64_t failedNew = 0;    // said it failed after its commit reached the file: new rows
  std::int64_t cutOld = 0;       // power cut: old rows
  std::int64_t cutNew = 0;       // power cut: new rows
  std::int64_t journalKept = 0;  // the run said the journal must stay
  std::string Text() const {
    std::ostringstream text;
    text << runs << " runs";
    if (succeeded != 0)
      text << ", " << succeeded << " succeeded";
    if (failedOld != 0)
      text << ", " << failedOld << " failed leaving the old rows";
    if (failedNew != 0)
      text << ", " << failedNew << " failed after the commit (new rows)";
    if (cutOld != 0)
      text << ", " << cutOld << " cut with the old rows";
    if (cutNew != 0)
      text << ", " << cutNew << " cut with the new rows";
    if (journalKept != 0)
      text << ", " << journalKept << " said the journal must stay";
    return text.str();
  }
};

class IoFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(Folder());
    std::filesystem::create_directory(Logs());
  }

  std::string Folder() const { return root_.File("folder"); }
  std::string Logs() const { return root_.File("logs"); }
  std::string Db() const { return Folder() + "/igo.db"; }

  // The folder as the case starts it.
  void Prepare(const Case& c) {
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directory(Folder());
    WriteFile(Db(), c.database);
    for (const auto& [name, bytes] : c.files) WriteFile(Folder() + "/" + name, bytes);
  }

  // The clean run: its calls, and the new state.
  ChildRun Clean(const Case& c, State& fresh) {
    Prepare(c);
    ChildRun run = RunWithVfs(Folder(), Logs(), c.args, {});
    EXPECT_EQ(run.exitStatus, c.refused ? 1 : 0) << run.err;
    fresh = ReadState(Db());
    EXPECT_EQ(fresh.integrity, "ok");
    return run;
  }

  // The checks after one run. `cut`: the power went at some point.
  void Check(const Case& c, const ChildRun& run, const State& old, const State& fresh, bool cut,
             Tally& tally) {
    ++tally.runs;
    const bool kept = run.err.find("must stay beside") != std::string::npos;
    tally.journalKept += kept ? 1 : 0;
    if (run.exitStatus == FaultVfs::kCutExitStatus) {
      ASSERT_TRUE(cut) << "an unexpected end: " << run.err;
    } else {
      ASSERT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << run.exitStatus << run.err;
      if (run.exitStatus == 1) {
        EXPECT_NE(run.err.find("igoconv: "), std::string::npos) << "a failure said nothing";
      }
      // Unless it said otherwise, the run left no journal to roll back:
      // igo.db alone holds one whole state (checked below), and users copy
      // it without its journal.
      // When it did, the journal it speaks of is there.
      EXPECT_EQ(HotJournal(Db()), kept) << run.err;
    }
    const State now = ReadState(Db(), &old);
    EXPECT_EQ(now.integrity, "ok") << run.err;
    const bool isOld = now.exact == old.exact;
    const bool isNew = now.masked == fresh.masked;
    EXPECT_TRUE(isOld || isNew) << "neither the old nor the new rows: " << run.err << now.exact;
    EXPECT_FALSE(HotJournal(Db())) << "a journal the next run did not roll back";
    if (!cut && run.exitStatus == 0) {
      EXPECT_FALSE(c.refused) << "a refused import succeeded";
      EXPECT_NE(run.err.find("POIs: "), std::string::npos) << "a success that said nothing";
      EXPECT_TRUE(isNew) << "a success without the new rows: " << run.err;
      tally.succeeded += 1;
    } else if (!cut) {
      (isOld ? tally.failedOld : tally.failedNew) += 1;
      // A failure after the commit reached the file says that igo.db holds
      // the import, and only then.
      EXPECT_EQ(run.err.find(kHoldsTheImport) != std::string::npos, !isOld) << run.err;
    } else {
      (isOld ? tally.cutOld : tally.cutNew) += 1;
      if (run.exitStatus == 0 && !c.refused) {
        EXPECT_TRUE(isNew) << "a power cut after a reported success lost the import";
      }
    }
  }

  // Every call of the clean run failed, once and from there on, and every
  // write under a full disk; every `stride`th point in the suite.
  void FailEveryCall(const Case& c) {
    SCOPED_TRACE(c.what);
    Prepare(c);
    const State old = ReadState(Db());
    ASSERT_EQ(old.integrity, "ok");
    State fresh;
    const ChildRun clean = Clean(c, fresh);
    ASSERT_FALSE(clean.calls.empty());
    if (c.changes) {
      ASSERT_NE(fresh.exact, old.exact);
    } else {
      ASSERT_EQ(fresh.exact, old.exact);
    }
    const auto points = static_cast<std::int64_t>(clean.calls.size());
    const std::int64_t stride = Stride(c.stride);
    Tally tally;
    for (std::int64_t n = 1; n <= points; n += stride) {
      for (const FaultVfs::Fault fault :
           {FaultVfs::Fault::kIoErrorOnce, FaultVfs::Fault::kIoErrorFromNOn,
            FaultVfs::Fault::kDiskFullFromNOn}) {
        const FaultVfs::Call call = clean.calls[static_cast<std::size_t>(n - 1)];
        if (fault == FaultVfs::Fault::kDiskFullFromNOn && call != FaultVfs::Call::kWrite)
          continue;
        SCOPED_TRACE("call " + std::to_string(n) + " (" + FaultVfs::Name(call) + "), fault " +
                     std::to_string(static_cast<int>(fault)));
        Prepare(c);
        const ChildRun run = RunWithVfs(Folder(), Logs(), c.args, {fault, FaultVfs::Cut::kNone, n});
        Check(c, run, old, fresh, false, tally);
        if (HasFatalFailure() || HasFailure())
          return;
      }
    }
    std::map<FaultVfs::Call, int> kinds;
    for (const FaultVfs::Call call : clean.calls) ++kinds[call];
    std::cout << c.what << ": " << points << " I/O points (";
    const char* separator = "";
    for (const auto& [call, count] : kinds) {
      std::cout << separator << count << " " << FaultVfs::Name(call);
      separator = ", ";
    }
    std::cout << "), every " << stride << ". point failed: " << tally.Text() << "\n";
  }

  // The power cut at every sync of the clean run, and once more after its
  // end, in each way a cut can leave unsynced data.
  void CutAtEverySync(const Case& c) {
    SCOPED_TRACE(c.what);
    Prepare(c);
    const State old = ReadState(Db());
    State fresh;
    const ChildRun clean = Clean(c, fresh);
    std::int64_t syncs = 0;
    for (const FaultVfs::Call call : clean.calls) syncs += call == FaultVfs::Call::kSync ? 1 : 0;
    ASSERT_GT(syncs, 0);
    Tally tally;
    for (const FaultVfs::Cut cut : {FaultVfs::Cut::kDropUnsynced, FaultVfs::Cut::kKeepFirstHalf,
                                    FaultVfs::Cut::kFirstHalfBytes}) {
      for (std::int64_t n = 1; n <= syncs + 1; ++n) {
        SCOPED_TRACE("cut " + std::to_string(static_cast<int>(cut)) + " at sync " +
                     std::to_string(n) + " of " + std::to_string(syncs));
        Prepare(c);
        const ChildRun run = RunWithVfs(Folder(), Logs(), c.args, {FaultVfs::Fault::kNone, cut, n});
        if (n <= syncs) {
          EXPECT_EQ(run.exitStatus, FaultVfs::kCutExitStatus) << run.err;
        }
        Check(c, run, old, fresh, true, tally);
        if (HasFatalFailure() || HasFailure())
          return;
      }
    }
    std::cout << c.what << ": " << syncs << " syncs, power cut at each and after the end, "
              << "three ways: " << tally.Text() << "\n";
  }

  TempDir root_;
};

// The cases: an update that edits, deletes and adds, an import into empty
// tables, and an import the program refuses.
struct Cases {
  Case edits;
  Case empty;
  Case refused;
  Case add;
  Case dryRun;
};

Cases MakeCases(const TempDir& dir) {
  Cases cases;
  const std::string pristine = dir.File("pristine.db");
  MakeDatabase(pristine, 1500);
  const std::string database = ReadBytes(pristine);

  // Mode d's file, edited as a user would: a name changed, a POI moved to
  // the second folder and one deleted, the first folder deleted (so that
  // every POI of the second gets a new group index), a new folder.
  const std::string work = dir.File("work");
  std::filesystem::create_directory(work);
  std::filesystem::copy_file(pristine, work + "/igo.db");
  const auto decoded = RunIgoconv({"d"}, work);
  EXPECT_EQ(decoded.exitStatus, 0) << decoded.err;
  std::string kml = ReadBytes(work + "/igo.kml");
  kml = Replaced(kml, "<name>Old POI 11</name>", "<name>Renamed POI 11</name>");
  kml = Replaced(kml, PlacemarkOf(kml, "Old POI 13"), "");
  const std::string moved = PlacemarkOf(kml, "Old POI 12");
  kml = Replaced(kml, moved, "");
  kml = Replaced(kml, "    <name>Second</name>\n", "    <name>Second</name>\n" + moved);
  const std::size_t first = kml.find("  <Folder>\n    <name>First</name>\n");
  const std::size_t firstEnd = kml.find("  </Folder>\n", first) + 12;
  EXPECT_NE(first, std::string::npos);
  kml.erase(first, firstEnd - first);
  kml = Replaced(kml, "</Folder>\n</kml>\n", NewFolder("Added", 40) + "</Folder>\n</kml>\n");
  cases.edits = {"update with edits", {"e"}, database, {{"igo.kml", kml}}, 7};
  // The same file as --dry-run: it reports and writes nothing.
  cases.dryRun = {"update with edits, --dry-run",
                  {"e", "--dry-run"},
                  database,
                  {{"igo.kml", kml}},
                  7,
                  false,
                  false};

  const std::string emptyDb = dir.File("empty.db");
  MakeDatabase(emptyDb, 0);
  std::string fresh =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<kml xmlns=\"http://earth.google.com/kml/2.0\">\n<Folder>\n<name>iGO POI</name>\n" +
      NewFolder("Fuel", 400) + NewFolder("Food", 400) + "</Folder>\n</kml>\n";
  cases.empty = {"update into empty tables", {"e"}, ReadBytes(emptyDb), {{"igo.kml", fresh}}, 3};

  // Not well formed at its end, found only after the walk.
  const std::string broken = fresh.substr(0, fresh.size() - 7);
  cases.refused = {"refused import", {"e"}, database, {{"igo.kml", broken}}, 1, true, false};

  // --add: a folder of the stored group and a new one, added beside the
  // stored POIs.
  const std::string more =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<kml xmlns=\"http://earth.google.com/kml/2.0\">\n<Folder>\n<name>iGO POI</name>\n" +
      NewFolder("Second", 30) + NewFolder("More", 60) + "</Folder>\n</kml>\n";
  cases.add = {"--add", {"e", "--add"}, database, {{"igo.kml", more}}, 5};
  return cases;
}

TEST_F(IoFaultTest, ImportUnderEveryFailedCallLeavesOldOrNewRows) {
  const Cases cases = MakeCases(root_);
  FailEveryCall(cases.edits);
  FailEveryCall(cases.empty);
  FailEveryCall(cases.refused);
  FailEveryCall(cases.add);
  FailEveryCall(cases.dryRun);
}

// Mode d reads the database under the same faults: it stops with an error
// and the previous file stays, or it writes the whole file; igo.db is left
// as it was, without a journal, and no temporary file stays behind.
TEST_F(IoFaultTest, ExportUnderEveryFailedCallWritesAllOrKeepsThePreviousFile) {
  const Cases cases = MakeCases(root_);
  Case c{"export (mode d)", {"d"}, cases.edits.database, {{"igo.kml", "previous file\n"}}, 5};
  Prepare(c);
  const State old = ReadState(Db());
  const ChildRun clean = RunWithVfs(Folder(), Logs(), c.args, {});
  ASSERT_EQ(clean.exitStatus, 0) << clean.err;
  const std::string written = ReadBytes(Folder() + "/igo.kml");
  ASSERT_NE(written, "previous file\n");
  const auto points = static_cast<std::int64_t>(clean.calls.size());
  const std::int64_t stride = Stride(c.stride);
  std::int64_t runs = 0, succeeded = 0, failed = 0;
  for (std::int64_t n = 1; n <= points; n += stride) {
    for (const FaultVfs::Fault fault :
         {FaultVfs::Fault::kIoErrorOnce, FaultVfs::Fault::kIoErrorFromNOn}) {
      SCOPED_TRACE("call " + std::to_string(n) + ", fault " +
                   std::to_string(static_cast<int>(fault)));
      Prepare(c);
      const ChildRun run = RunWithVfs(Folder(), Logs(), c.args, {fault, FaultVfs::Cut::kNone, n});
      ++runs;
      const std::string now = ReadBytes(Folder() + "/igo.kml");
      if (run.exitStatus == 0) {
        ++succeeded;
        EXPECT_EQ(now, written);
      } else {
        ++failed;
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.err.find("igoconv: "), std::string::npos) << "a failure said nothing";
        EXPECT_EQ(now, "previous file\n") << run.err;
      }
      EXPECT_EQ(testsupport::DirectoryEntries(Folder()),
                (std::vector<std::string>{"igo.db", "igo.kml"}));
      EXPECT_EQ(ReadState(Db()).exact, old.exact);
      if (HasFailure())
        return;
    }
  }
  std::cout << c.what << ": " << points << " I/O points, every " << stride
            << ". point failed: " << runs << " runs, " << succeeded << " succeeded, " << failed
            << " failed keeping the previous file\n";
}

// The journal is deleted at the commit's point, and its folder synced after
// it, so that the deletion lasts. When that sync fails, igo.db holds the
// import, but a power cut could still bring the journal back and undo it:
// the run says both, after what it did, and exits with 1.
TEST_F(IoFaultTest, FolderSyncAfterTheCommitFailsAndSaysIgoDbHoldsTheImport) {
  const Cases cases = MakeCases(root_);
  for (const Case* c : {&cases.edits, &cases.add}) {
    SCOPED_TRACE(c->what);
    Prepare(*c);
    const State old = ReadState(Db());
    State fresh;
    const ChildRun clean = Clean(*c, fresh);
    // The journal's deletion: the last delete of the run.
    std::int64_t at = 0;
    for (std::size_t i = 0; i < clean.calls.size(); ++i)
      if (clean.calls[i] == FaultVfs::Call::kDelete)
        at = static_cast<std::int64_t>(i) + 1;
    ASSERT_GT(at, 0);
    Prepare(*c);
    const ChildRun run =
        RunWithVfs(Folder(), Logs(), c->args,
                   {FaultVfs::Fault::kFolderSyncAfterDeleteFails, FaultVfs::Cut::kNone, at});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, clean.out);
    // What the import did, then why it still failed.
    const std::string why = kHoldsTheImport + std::string("disk I/O error");
    ASSERT_TRUE(run.err.starts_with(clean.err + why)) << run.err;
    EXPECT_TRUE(run.err.ends_with("; a power cut before the next sync may undo it\n")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'),
              std::count(clean.err.begin(), clean.err.end(), '\n') + 1);
    EXPECT_FALSE(HotJournal(Db()));
    const State now = ReadState(Db(), &old);
    EXPECT_EQ(now.integrity, "ok");
    EXPECT_EQ(now.masked, fresh.masked);
  }
}

TEST_F(IoFaultTest, ImportCutAtEverySyncLeavesOldOrNewRows) {
  const Cases cases = MakeCases(root_);
  CutAtEverySync(cases.edits);
  CutAtEverySync(cases.empty);
  CutAtEverySync(cases.add);
}

}  // namespace
