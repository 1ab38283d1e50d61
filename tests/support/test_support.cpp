#include "support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir(bool enter) {
  std::string pattern = (fs::temp_directory_path() / "igoconv-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (enter) {
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (previous_)
    fs::current_path(*previous_, ignored);
  fs::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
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
  if (update != nullptr && std::string(update) == "1")
    WriteFile(DataFile(name), actual);
  return ReadFile(DataFile(name));
}

namespace {
std::string Slurp(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  return text;
}
}  // namespace

RunResult RunIgoconv(const std::vector<std::string>& args, const std::string& dir,
                     const std::function<void()>& inChild) {
  const std::string outPath = dir + "/.run-stdout";
  const std::string errPath = dir + "/.run-stderr";
  pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0)
      _exit(126);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0)
      _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    std::string program = IGOCONV_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (inChild)
      inChild();
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  int fd = open(outPath.c_str(), O_RDONLY);
  if (fd >= 0) {
    result.out = Slurp(fd);
    close(fd);
  }
  fd = open(errPath.c_str(), O_RDONLY);
  if (fd >= 0) {
    result.err = Slurp(fd);
    close(fd);
  }
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return result;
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
    sqlite3_free(message);
    throw std::runtime_error("sql failed: " + sql + ": " + text);
  }
}

void RawDb::CreateTable(const std::string& table) {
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
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE)
    throw std::runtime_error("insert failed");
  return sqlite3_last_insert_rowid(db_);
}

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

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i)
      text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

}  // namespace testsupport
