/*
 * Runs a reusable insert statement next to the database class's own one-row insert and expects the
 * same result from both. One test sends equal rows down the two paths into twin tables, then
 * compares ids, dumps and column storage types over a second, raw connection. The other takes the
 * statement through misuse, a missing table and a broken constraint, then inserts again. Statement
 * and database share a connection, so the statement's errors are read from the database object.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/insert_statement.h"
#include "db/poi_database.h"
#include "support/test_support.h"

using testsupport::Bytes;
using testsupport::RawDb;
using testsupport::TempDir;

namespace {

class InsertStatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("igo.db");
    ASSERT_EQ(db_.Open(std::u16string(path_.begin(), path_.end()).c_str(), OpenMode::kCreate), 0);
    ASSERT_EQ(db_.CreateTable("BYROW"), 0);
    ASSERT_EQ(db_.CreateTable("REUSED"), 0);
  }

  // Members are destroyed in reverse order, so db_ goes before the directory that holds its file.
  TempDir dir_;
  std::string path_;
  PoiDatabase db_;
};

TEST_F(InsertStatementTest, WritesTheRowsOfInsertRow) {
  struct Row {
    std::int32_t f1, f2;
    const std::uint8_t* hdr;
    std::int32_t hdrSize;
    const std::uint8_t* data;
    std::int32_t dataSize;
  };
  const std::vector<std::uint8_t> bytes = Bytes({0, 1, 0xFF, 0x80});
  const std::uint8_t* some = bytes.data();
  // A null pointer stands for NULL, a real pointer with size 0 for an empty blob; the third row
  // takes both ends of the int32 range.
  const Row rows[] = {
      {0, 0, nullptr, 0, some, 4},  // NULL header
      {7, -3, some, 0, some, 0},    // empty blobs
      {-2147483647 - 1, 2147483647, some, 2, nullptr, 0},
      {1, 1, nullptr, 0, nullptr, 0},
  };
  InsertStatement insert;
  ASSERT_EQ(insert.Prepare(db_, "REUSED"), 0);
  for (const Row& row : rows) {
    std::int32_t byRowId = -1;
    std::int32_t reusedId = -1;
    ASSERT_EQ(db_.InsertRow("BYROW", row.f1, row.f2, row.hdr, row.hdrSize, row.data, row.dataSize,
                            &byRowId),
              0);
    ASSERT_EQ(
        insert.Insert(row.f1, row.f2, row.hdr, row.hdrSize, row.data, row.dataSize, &reusedId), 0);
    EXPECT_EQ(reusedId, byRowId);
  }
  EXPECT_EQ(insert.Insert(5, 5, nullptr, 0, some, 1), 0);  // without an ID out-value
  ASSERT_EQ(db_.InsertRow("BYROW", 5, 5, nullptr, 0, some, 1), 0);

  RawDb raw(path_);
  EXPECT_EQ(raw.Dump("REUSED"), raw.Dump("BYROW"));
  // Checks storage types besides the dump: row 2, whose header has size 0 behind a real pointer,
  // must read integerintegerblob and not end in null.
  const std::string typed = "select group_concat(typeof(F1) || typeof(F2) || typeof(HDR)) from ";
  for (const char* table : {"BYROW", "REUSED"}) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw.handle(), (typed + table).c_str(), -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                 "integerintegernull,integerintegerblob,integerintegerblob,integerintegernull,"
                 "integerintegernull")
        << table;
    sqlite3_finalize(statement);
  }
}

TEST_F(InsertStatementTest, FailuresAreReportedAndTheStatementGoesOn) {
  InsertStatement unprepared;
  EXPECT_EQ(unprepared.Insert(1, 1, nullptr, 0, nullptr, 0), SQLITE_MISUSE);
  InsertStatement missing;
  EXPECT_EQ(missing.Prepare(db_, "MISSING"), SQLITE_ERROR);
  EXPECT_EQ(db_.ErrorMessage(), "no such table: MISSING");

  ASSERT_EQ(db_.Execute("CREATE TABLE CHECKED (ID INTEGER PRIMARY KEY, F1 INTEGER CHECK (F1 >= 0), "
                        "F2 INTEGER, HDR BLOB, DATA BLOB)"),
            0);
  InsertStatement insert;
  ASSERT_EQ(insert.Prepare(db_, "CHECKED"), 0);
  std::int32_t id = -1;
  // F1 of -1 breaks the CHECK, so id keeps its -1. The next insert goes through the same statement
  // and gets id 1, as the failed row used none up.
  EXPECT_EQ(insert.Insert(-1, 0, nullptr, 0, nullptr, 0, &id), SQLITE_CONSTRAINT);
  EXPECT_EQ(id, -1);
  EXPECT_NE(db_.ErrorMessage().find("CHECK constraint failed"), std::string::npos);
  EXPECT_EQ(insert.Insert(1, 0, nullptr, 0, nullptr, 0, &id), 0);
  EXPECT_EQ(id, 1);
}

}  // namespace
