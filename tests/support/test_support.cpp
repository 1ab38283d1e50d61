/*
 * Gives the tests byte-exact file access, golden texts, a raw SQLite connection and blobs packed
 * by the program's own record types. A broken fixture mostly ends in a std::runtime_error, while
 * Dump and CountRows return a marker for a table they cannot read. ReadBytes is the base on which
 * the platform files build their ReadFile.
 */
#include "support/test_support.h"

#include "codec/poi_group.h"
#include "codec/poi_label.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

// The process has to leave the directory first, since Windows refuses to remove a current
// directory. The error_code overloads keep a failed cleanup from throwing out of the destructor.
TempDir::~TempDir() {
  std::error_code ignored;
  if (previous_)
    fs::current_path(*previous_, ignored);
  fs::remove_all(path_, ignored);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  // For an empty file the insertion sets failbit on `text` alone, and str() still gives an empty
  // string.
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> DirectoryEntries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // directory_iterator promises no order, so only the sorted list can be compared with an expected
  // one.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

std::string DataFile(const std::string& name) {
  return std::string(IGOCONV_TEST_DATA_DIR) + "/" + name;
}

std::string Golden(const std::string& name, const std::string& actual) {
  const char* update = std::getenv("IGOCONV_UPDATE_GOLDEN");
  // Only the exact value 1 rewrites. The file is then read back, so in such a run the result
  // reflects `actual` and not the earlier golden text.
  if (update != nullptr && std::string(update) == "1")
    WriteFile(DataFile(name), actual);
  return ReadFile(DataFile(name));
}

RawDb::RawDb(const std::string& path) {
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
    throw std::runtime_error("cannot open " + path);
}

RawDb::~RawDb() {
  sqlite3_close(db_);
}

void RawDb::Exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "?";
    // The message belongs to SQLite and is copied into `text` before it is freed, as the exception
    // still needs it.
    sqlite3_free(message);
    throw std::runtime_error("sql failed: " + sql + ": " + text);
  }
}

void RawDb::CreateTable(const std::string& table) {
  // A single INTEGER primary key is SQLite's rowid, which is why Insert may bind NULL as the ID
  // and get a new one in spite of NOT NULL.
  Exec("CREATE TABLE " + table +
       "( ID INTEGER NOT NULL, F1 INTEGER, F2 INTEGER, HDR BLOB, DATA BLOB, CONSTRAINT " + table +
       "_PK PRIMARY KEY (ID) );");
}

std::int64_t RawDb::Insert(const std::string& table, std::int64_t id, std::int64_t f1,
                           std::int64_t f2, const std::optional<std::vector<std::uint8_t>>& hdr,
                           const std::optional<std::vector<std::uint8_t>>& data) {
  const std::string sql =
      "insert into " + table + " (ID, F1, F2, HDR, DATA) values (?, ?, ?, ?, ?)";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error("prepare failed: " + sql);
  if (id != 0)
    sqlite3_bind_int64(stmt, 1, id);
  else
    sqlite3_bind_null(stmt, 1);
  sqlite3_bind_int64(stmt, 2, f1);
  sqlite3_bind_int64(stmt, 3, f2);
  // SQLite stores NULL for a null blob pointer, and data() of an empty vector may be null.
  // Pointing at a real byte with length 0 stores an empty blob, distinct from the NULL of an
  // absent optional.
  static const std::uint8_t kEmpty = 0;
  auto bind = [&](int index, const std::optional<std::vector<std::uint8_t>>& blob) {
    if (!blob)
      sqlite3_bind_null(stmt, index);
    else
      sqlite3_bind_blob(stmt, index, blob->empty() ? &kEmpty : blob->data(),
                        static_cast<int>(blob->size()), SQLITE_TRANSIENT);
  };
  bind(4, hdr);
  bind(5, data);
  const int rc = sqlite3_step(stmt);
  // Finalized before the result is checked, so that the throw does not leave the statement open.
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE)
    throw std::runtime_error("insert failed");
  return sqlite3_last_insert_rowid(db_);
}

// quote() yields text even for SQL NULL, so a NULL column can be appended like the others. ID 1,
// F1 5, F2 NULL, HDR with the byte 0A and an empty DATA give 1|5|NULL|X'0A'|X''.
std::vector<std::string> RawDb::Dump(const std::string& table) {
  std::vector<std::string> rows;
  const std::string sql =
      "select ID, quote(F1), quote(F2), quote(HDR), quote(DATA) from " + table + " order by ID";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    rows.push_back("<no table " + table + ">");
    return rows;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row = std::to_string(sqlite3_column_int64(stmt, 0));
    for (int column = 1; column < 5; ++column) {
      row += "|";
      row += reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  return rows;
}

std::int64_t RawDb::CountRows(const std::string& table) {
  sqlite3_stmt* stmt = nullptr;
  const std::string sql = "select count(*) from " + table;
  // Stays -1 when the query cannot be prepared; finalizing the null statement then does nothing.
  std::int64_t count = -1;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    count = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return count;
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Lowest byte first: 0x12345678 appends 78 56 34 12.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  // The cast keeps the low eight bits, so -1 gives FF.
  for (int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i)
      text += ' ';
    // High half first: the bytes 10 and 255 become "0A FF".
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

std::vector<std::uint8_t> GroupBlob(std::optional<std::u16string> name) {
  PoiGroup group;
  group.InitNew(std::move(name));
  std::vector<std::uint8_t> buffer(4096, 0);
  // The result of WriteData is taken as the packed length, and the unused rest of the buffer is
  // cut off.
  buffer.resize(static_cast<std::size_t>(group.WriteData(buffer.data(), 4096)));
  return buffer;
}

std::vector<std::uint8_t> LabelBlob(std::int32_t groupIndex, std::optional<std::u16string> name,
                                    std::optional<std::u16string> description,
                                    std::int32_t longitude, std::int32_t latitude,
                                    std::uint32_t flags) {
  PoiLabel label;
  label.InitNew(groupIndex, std::move(name), std::move(description), longitude, latitude);
  // Set after InitNew and before packing, so that the caller's flags are the ones in the blob.
  label.flags = flags;
  std::vector<std::uint8_t> buffer(4096, 0);
  buffer.resize(static_cast<std::size_t>(label.WriteData(buffer.data(), 4096)));
  return buffer;
}

}  // namespace testsupport
