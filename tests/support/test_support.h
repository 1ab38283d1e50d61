#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace testsupport {

// Whether the tests run in the sanitizer build, which needs more address
// space than memory limits allow and runs many times slower.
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

// A fresh directory below the system's temporary directory, removed with
// everything in it when the object ends. With `enter` the process works in it
// until then (the conversions use fixed file names in the working directory).
class TempDir {
 public:
  explicit TempDir(bool enter = false);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
  std::optional<std::filesystem::path> previous_;
};

// The bytes of a file as they are; ReadFile reads it as a text of this
// system (on Windows CR LF becomes LF).
std::string ReadBytes(const std::string& path);
std::string ReadFile(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> DirectoryEntries(const std::filesystem::path& dir);
void WriteFile(const std::string& path, const std::string& content);
std::string DataFile(const std::string& name);  // path of a file in tests/data

// The golden file tests/data/<name>; with IGOCONV_UPDATE_GOLDEN=1 in the
// environment it is first rewritten from `actual` (review the diff!).
std::string Golden(const std::string& name, const std::string& actual);

struct RunResult {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

// Runs the built igoconv with `args` in `dir`; `inChild` runs in the child
// process just before the program starts (to set a resource limit). With
// `program` (POSIX only) that copy of igoconv runs instead of the build's.
RunResult RunIgoconv(const std::vector<std::string>& args, const std::string& dir,
                     const std::function<void()>& inChild = {}, const std::string& program = {});

// The path of the built igoconv.
std::string IgoconvBinary();

// Plain SQLite access for fixtures, independent of the program's own
// database layer.
class RawDb {
 public:
  explicit RawDb(const std::string& path);
  ~RawDb();
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  sqlite3* handle() const { return db_; }
  void Exec(const std::string& sql);
  void CreateTable(const std::string& table);  // the common ID, F1, F2, HDR, DATA layout
  // Inserts a row; a null optional stores NULL. id 0 lets the database pick.
  std::int64_t Insert(const std::string& table, std::int64_t id, std::int64_t f1, std::int64_t f2,
                      const std::optional<std::vector<std::uint8_t>>& hdr,
                      const std::optional<std::vector<std::uint8_t>>& data);
  // Every row of a table as text (ID|F1|F2|hex(HDR)|hex(DATA), NULL shown as
  // "null"), for comparing whole tables.
  std::vector<std::string> Dump(const std::string& table);
  // The number of rows of a table; -1 when it cannot be read.
  std::int64_t CountRows(const std::string& table);

 private:
  sqlite3* db_ = nullptr;
};

// DATA blobs of a new group and a new POI (the defaults of a new record),
// packed into a cleared buffer.
std::vector<std::uint8_t> GroupBlob(std::optional<std::u16string> name);
std::vector<std::uint8_t> LabelBlob(std::int32_t groupIndex, std::optional<std::u16string> name,
                                    std::optional<std::u16string> description,
                                    std::int32_t longitude, std::int32_t latitude,
                                    std::uint32_t flags = 8);

// Little-endian byte helpers for building blobs.
void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value);
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values);
std::string Hex(const std::vector<std::uint8_t>& bytes);

}  // namespace testsupport
