// The program under faults from outside: a file-size limit, too little
// memory, being killed in the middle of an import, and a hostile archive. In each, igo.db and
// the previous output files stay whole, and a failure is never reported as
// success.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>
#include <zlib.h>

#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/tables.h"
#include "support/test_support.h"

using testsupport::RawDb;
using testsupport::ReadFile;
using testsupport::RunIgoconv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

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
  for (const rlim_t megabytes : {40, 60, 80, 100, 130, 170}) {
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

}  // namespace
