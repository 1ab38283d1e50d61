// The statements of db/ that the update and the GDAL driver run row by row,
// the counts, savepoints, the private copy of a dry run, and opening the
// device's database as every front end does.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/open_database.h"
#include "db/poi_database.h"
#include "db/row_statements.h"
#include "db/transaction.h"
#include "support/test_support.h"
#include "text/messages.h"

using testsupport::Bytes;
using testsupport::RawDb;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

class DbRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("igo.db");
    RawDb raw(path_);
    raw.CreateTable("T");
    raw.Insert("T", 1, 5, 10, std::nullopt, Bytes({1, 2, 3}));
    raw.Insert("T", 2, 5, 20, std::nullopt, Bytes({}));
    raw.Insert("T", 3, 6, 15, std::nullopt, std::nullopt);
    raw.Insert("T", 4, 7, 25, std::nullopt, Bytes({4, 5, 6, 7, 8, 9, 10}));
    ASSERT_EQ(db_.Open(std::u16string(path_.begin(), path_.end()).c_str()), 0);
  }

  std::vector<std::string> Dump() { return RawDb(path_).Dump("T"); }

  TempDir dir_;
  std::string path_;
  PoiDatabase db_;
};

// A NULL DATA and an empty one stay apart both ways; a missing row is told
// from an error.
TEST_F(DbRowsTest, RowStatementsReadAndWriteOneRowById) {
  RowFetch fetch;
  ASSERT_EQ(fetch.Prepare(db_, "T"), 0);
  const struct {
    std::int32_t id;
    int status;
    std::optional<std::vector<std::uint8_t>> data;
    std::optional<std::int64_t> f1;
  } reads[] = {
      {1, 0, Bytes({1, 2, 3}), 5},
      {2, 0, Bytes({}), 5},
      {3, 0, std::nullopt, 6},
      {99, SQLITE_NOTFOUND, std::nullopt, std::nullopt},
  };
  for (const auto& read : reads) {
    SCOPED_TRACE(read.id);
    std::optional<std::vector<std::uint8_t>> data;
    std::optional<std::int64_t> f1;
    EXPECT_EQ(fetch.Fetch(read.id, data, f1), read.status);
    EXPECT_EQ(data, read.data);
    EXPECT_EQ(f1, read.f1);
  }

  RowUpdate update;
  ASSERT_EQ(update.Prepare(db_, "T"), 0);
  static const std::uint8_t kEmpty = 0;
  const std::vector<std::uint8_t> bytes = Bytes({0xAB, 0xCD});
  EXPECT_EQ(update.Update(1, 9, &kEmpty, 0), 0);  // an empty blob
  EXPECT_EQ(update.Update(2, 8, nullptr, 0), 0);  // NULL
  EXPECT_EQ(update.Update(3, 7, bytes.data(), 2), 0);
  EXPECT_EQ(update.Update(99, 1, bytes.data(), 2), 0);  // no such row: nothing changes

  RowDelete remove;
  ASSERT_EQ(remove.Prepare(db_, "T"), 0);
  EXPECT_EQ(remove.Delete(4), 0);
  EXPECT_EQ(remove.Delete(4), 0);
  EXPECT_EQ(Dump(), (std::vector<std::string>{"1|9|10|NULL|X''", "2|8|20|NULL|NULL",
                                              "3|7|15|NULL|X'ABCD'"}));

  RowFetch missing;
  EXPECT_NE(missing.Prepare(db_, "MISSING"), 0);
}

TEST_F(DbRowsTest, CursorWalksEveryRowInIdOrderAndCloses) {
  DataCursor cursor;
  ASSERT_EQ(cursor.Open(db_, "T"), 0);
  std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> rows;
  std::int32_t id = 0;
  std::span<const std::uint8_t> data;
  int status = 0;
  while ((status = cursor.Next(id, data)) == SQLITE_ROW)
    rows.emplace_back(id, std::vector<std::uint8_t>(data.begin(), data.end()));
  EXPECT_EQ(status, SQLITE_DONE);
  EXPECT_FALSE(cursor);
  EXPECT_EQ(cursor.Next(id, data), SQLITE_DONE);
  EXPECT_EQ(rows, (decltype(rows){{1, Bytes({1, 2, 3})},
                                  {2, Bytes({})},
                                  {3, Bytes({})},
                                  {4, Bytes({4, 5, 6, 7, 8, 9, 10})}}));
  EXPECT_NE(cursor.Open(db_, "MISSING"), 0);
}

TEST_F(DbRowsTest, CountsReadSizesWithoutTheRows) {
  std::int64_t rows = -1, withData = -1, units = -1;
  EXPECT_EQ(db_.CountRows("T", rows), 0);
  EXPECT_EQ(db_.CountRowsWithData("T", withData), 0);
  EXPECT_EQ(db_.CountDataUnits("T", 3, units), 0);
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(withData, 2);  // NULL and the empty blob hold nothing
  EXPECT_EQ(units, 1 + 2);
  EXPECT_NE(db_.CountRows("MISSING", rows), 0);
}

// A savepoint inside the transaction: rolled back, only its own changes go;
// released, they join the transaction; left open, they go as it ends.
TEST_F(DbRowsTest, SavepointsUndoOnlyTheirOwnChanges) {
  Transaction transaction(db_);
  ASSERT_EQ(transaction.Begin(), 0);
  ASSERT_EQ(db_.DeleteRow("T", 1), 0);
  {
    Savepoint savepoint(db_, "a");
    ASSERT_EQ(savepoint.Begin(), 0);
    ASSERT_EQ(db_.DeleteRow("T", 2), 0);
    EXPECT_EQ(savepoint.RollBack(), 0);
    EXPECT_FALSE(savepoint.Active());
  }
  {
    Savepoint savepoint(db_, "b");
    ASSERT_EQ(savepoint.Begin(), 0);
    ASSERT_EQ(db_.DeleteRow("T", 3), 0);
    EXPECT_EQ(savepoint.Release(), 0);
  }
  {
    Savepoint savepoint(db_, "c");
    ASSERT_EQ(savepoint.Begin(), 0);
    ASSERT_EQ(db_.DeleteRow("T", 4), 0);
  }  // still open: rolled back
  EXPECT_TRUE(transaction.Active());
  ASSERT_EQ(transaction.Commit(), 0);
  EXPECT_EQ(Dump(), (std::vector<std::string>{"2|5|20|NULL|X''", "4|7|25|NULL|X'0405060708090A'"}));
}

// The copy holds every row; what is done to it never reaches the file,
// which may be opened read-only, and nothing is made beside it.
TEST_F(DbRowsTest, CopyInMemoryHoldsTheRowsAndLeavesTheFileAlone) {
  db_.Close();
  ASSERT_EQ(db_.Open(std::u16string(path_.begin(), path_.end()).c_str(), OpenMode::kReadOnly), 0);
  db_.SetShownName("shown.db");
  const std::string before = ReadBytes(path_);
  const auto entries = testsupport::DirectoryEntries(dir_.path());
  PoiDatabase copy;
  ASSERT_EQ(db_.CopyInto(copy), 0);
  EXPECT_EQ(copy.name(), "shown.db");
  std::int64_t rows = 0;
  ASSERT_EQ(copy.CountRows("T", rows), 0);
  EXPECT_EQ(rows, 4);
  {
    Transaction transaction(copy);
    ASSERT_EQ(transaction.Begin(), 0);
    ASSERT_EQ(copy.DeleteRow("T", 1), 0);
    ASSERT_EQ(copy.InsertRow("T", 1, 2, nullptr, 0, nullptr, 0), 0);
    ASSERT_EQ(transaction.Commit(), 0);
  }
  ASSERT_EQ(copy.CountRows("T", rows), 0);
  EXPECT_EQ(rows, 4);
  std::vector<std::uint8_t> data;
  EXPECT_EQ(copy.FetchData("T", 1, data), SQLITE_DONE);
  EXPECT_EQ(ReadBytes(path_), before);
  EXPECT_EQ(testsupport::DirectoryEntries(dir_.path()), entries);
}

// A channel that keeps what it is told.
class KeptMessages final : public Messages {
 public:
  void Say(MessageKind kind, std::string_view text) override {
    lines.push_back((kind == MessageKind::kError ? "error: " : "other: ") + std::string(text));
  }
  std::vector<std::string> lines;
};

// Every name is a file that must exist and begin like a database; names
// SQLite would read otherwise are files of the current folder.
TEST(OpenDeviceDatabaseTest, OpensOnlyAnExistingDatabaseFileByItsName) {
  TempDir dir;
  RawDb(dir.File("igo.db")).CreateTable("T");
  const std::string database = ReadBytes(dir.File("igo.db"));
#ifndef _WIN32  // a colon is no character of a Windows file name
  WriteFile(dir.File(":memory:"), database);
  WriteFile(dir.File("file:x.db"), database);
#endif
  WriteFile(dir.File("empty.db"), "");
  WriteFile(dir.File("text.db"), std::string(200, 'x'));
  std::filesystem::create_directory(dir.File("folder.db"));
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const struct {
    const char* name;
    DatabaseOpen result;
    const char* message;
  } cases[] = {
      {"igo.db", DatabaseOpen::kOpen, nullptr},
#ifndef _WIN32
      {":memory:", DatabaseOpen::kOpen, nullptr},
      {"file:x.db", DatabaseOpen::kOpen, nullptr},
#endif
      {"missing.db", DatabaseOpen::kNoDatabase, "error: missing.db: no such file"},
      {"empty.db", DatabaseOpen::kNoDatabase,
       "error: empty.db: empty file, not a database of the device"},
      {"text.db", DatabaseOpen::kNoDatabase, "error: text.db: not an SQLite database"},
      {"folder.db", DatabaseOpen::kNoDatabase, "error: cannot open folder.db: it is a directory"},
  };
  for (const auto& c : cases) {
    for (const DatabaseAccess access : {DatabaseAccess::kRead, DatabaseAccess::kWrite}) {
      SCOPED_TRACE(std::string(c.name) + (access == DatabaseAccess::kRead ? " read" : " write"));
      PoiDatabase opened;
      KeptMessages messages;
      EXPECT_EQ(OpenDeviceDatabase(opened, c.name, access, messages), c.result);
      EXPECT_EQ(messages.lines,
                c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
      EXPECT_EQ(opened.IsOpen(), c.result == DatabaseOpen::kOpen);
      if (opened.IsOpen()) {
        EXPECT_EQ(opened.name(), c.name);
        EXPECT_EQ(opened.IsReadOnly(), access == DatabaseAccess::kRead);
        bool exists = false;
        EXPECT_EQ(opened.HasTable("T", exists), 0);
        EXPECT_TRUE(exists);
      }
    }
  }
  std::filesystem::current_path(previous);
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing.db")));
}

}  // namespace
