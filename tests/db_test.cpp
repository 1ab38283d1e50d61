/*
 * Checks the database class against a temporary file whose starting rows come from a raw
 * connection, so reads are not judged by the class's own writes. Inserts, updates and deletes are
 * in turn checked through raw dumps. Further tests cover filters, transactions, 64-bit ids, a lock
 * held by another connection, and the list type that carries results. The fixture is built anew
 * for each test, so changes to the rows do not carry over.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "db/poi_database.h"
#include "db/transaction.h"
#include "support/test_support.h"

using testsupport::Bytes;
using testsupport::RawDb;
using testsupport::TempDir;

namespace {

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("igo.db");
    RawDb raw(path_);
    raw.CreateTable("T");
    // The four rows mix NULL, empty and filled blobs in HDR and DATA. F1 runs 5, 5, 6, 7 and F2
    // runs 10, 20, 15, 25, so filters on the two fields pick different rows.
    raw.Insert("T", 1, 5, 10, std::nullopt, Bytes({1, 2, 3}));
    raw.Insert("T", 2, 5, 20, Bytes({}), Bytes({}));
    raw.Insert("T", 3, 6, 15, Bytes({9, 8}), std::nullopt);
    raw.Insert("T", 4, 7, 25, std::nullopt, Bytes({4}));
    raw.CreateTable("EMPTY");
    ASSERT_EQ(db_.Open(std::u16string(path_.begin(), path_.end()).c_str()), 0);
  }

  std::vector<std::int32_t> Ids(Filter f1, Filter f2) {
    PtrList<RowHeader> rows;
    // EXPECT is needed here because the ASSERT macros work only in functions that return void.
    EXPECT_EQ(db_.SelectRows("T", rows, f1, f2), 0);
    std::vector<std::int32_t> ids;
    for (const auto& row : rows) ids.push_back(row->id);
    return ids;
  }

  TempDir dir_;
  std::string path_;
  PoiDatabase db_;
};

TEST_F(DatabaseTest, SelectRowsReturnsEveryRowInIdOrderWithHeaders) {
  PtrList<RowHeader> rows;
  ASSERT_EQ(db_.SelectRows("T", rows), 0);
  ASSERT_EQ(rows.Count(), 4);
  EXPECT_EQ(rows.At(0)->id, 1);
  EXPECT_EQ(rows.At(0)->f1, 5);
  EXPECT_EQ(rows.At(0)->f2, 10);
  EXPECT_EQ(rows.At(0)->hdrSize(), 0);  // NULL
  EXPECT_EQ(rows.At(1)->hdrSize(), 0);  // empty blob
  EXPECT_EQ(rows.At(2)->hdr, Bytes({9, 8}));
  EXPECT_EQ(rows.At(3)->id, 4);
}

TEST_F(DatabaseTest, MissingTableFailsAndEmptyTableIsEmpty) {
  PtrList<RowHeader> rows;
  // Fills the list first, so that the count of 0 after the failed select shows that it was emptied
  // and not merely never filled.
  ASSERT_EQ(db_.SelectRows("T", rows), 0);
  EXPECT_NE(db_.SelectRows("MISSING", rows), 0);
  EXPECT_EQ(rows.Count(), 0);  // the previous rows are gone too
  EXPECT_EQ(db_.SelectRows("EMPTY", rows), 0);
  EXPECT_EQ(rows.Count(), 0);
}

TEST_F(DatabaseTest, Filters) {
  struct Case {
    Filter f1;
    Filter f2;
    std::vector<std::int32_t> ids;
  };
  // Between includes both ends: 10 to 20 on F2 takes 10, 20 and 15, so rows 1, 2 and 3. Outside
  // excludes both: with 11 to 20, 10 and 25 pass but 20 does not, leaving rows 1 and 4. Two
  // filters must both hold: F1=5 gives rows 1 and 2, and F2 from 15 to 25 then keeps row 2. A
  // default filter or an operator value outside the known ones sets no condition.
  const Case cases[] = {
      {{FilterOp::Equal, 5}, {}, {1, 2}},
      {{FilterOp::NotEqual, 5}, {}, {3, 4}},
      {{FilterOp::Less, 6}, {}, {1, 2}},
      {{FilterOp::Greater, 6}, {}, {4}},
      {{FilterOp::LessOrEqual, 6}, {}, {1, 2, 3}},
      {{FilterOp::GreaterOrEqual, 6}, {}, {3, 4}},
      {{}, {FilterOp::Between, 10, 20}, {1, 2, 3}},
      {{}, {FilterOp::Outside, 11, 20}, {1, 4}},
      {{FilterOp::Equal, 5}, {FilterOp::Between, 15, 25}, {2}},
      {{FilterOp::Outside, 5, 6}, {FilterOp::Greater, 0}, {4}},
      {{static_cast<FilterOp>(9), 5}, {static_cast<FilterOp>(-1), 5}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ids(c.f1, c.f2), c.ids) << FormatFilter(1, c.f1) << " / " << FormatFilter(2, c.f2);
  }
}

TEST_F(DatabaseTest, FilterClauses) {
  EXPECT_EQ(FormatFilter(1, {FilterOp::Between, -3, 4}), "F1>=-3 AND F1<=4");
  // The parentheses matter once two filters are joined: AND binds tighter than OR in SQL, so
  // without them the other field's condition would apply to one half only.
  EXPECT_EQ(FormatFilter(2, {FilterOp::Outside, 1, 2}), "(F2<1 OR F2>2)");
  EXPECT_EQ(FormatFilter(2, {FilterOp::NotEqual, 7, 99}), "F2<>7");
  EXPECT_EQ(FormatFilter(1, {FilterOp::None, 7, 99}), "");
}

TEST_F(DatabaseTest, FetchData) {
  std::vector<std::uint8_t> data = Bytes({0xAA});
  EXPECT_EQ(db_.FetchData("T", 99, data), SQLITE_DONE);
  EXPECT_EQ(data, Bytes({0xAA}));  // untouched
  ASSERT_EQ(db_.FetchData("T", 1, data), 0);
  EXPECT_EQ(data, Bytes({1, 2, 3}));
  ASSERT_EQ(db_.FetchData("T", 2, data), 0);  // empty
  EXPECT_TRUE(data.empty());
  // Refilled so that an empty result for the NULL row cannot be a leftover of the read before it.
  data = Bytes({0xAA});
  ASSERT_EQ(db_.FetchData("T", 3, data), 0);  // NULL
  EXPECT_TRUE(data.empty());
  EXPECT_NE(db_.FetchData("MISSING", 1, data), 0);
}

TEST_F(DatabaseTest, SelectAllDataVisitsEveryRowInOrder) {
  std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> seen;
  ASSERT_EQ(db_.SelectAllData("T",
                              [&](std::int32_t id, const std::uint8_t* data, std::int32_t size) {
                                // Copies the bytes during the call, so seen does not depend on how
                                // long the pointer stays valid; the NULL row arrives with size 0
                                // and gives an empty vector.
                                seen.emplace_back(id, std::vector<std::uint8_t>(data, data + size));
                              }),
            0);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].second, Bytes({1, 2, 3}));
  EXPECT_TRUE(seen[2].second.empty());
  EXPECT_EQ(seen[3].first, 4);
  EXPECT_NE(db_.SelectAllData("MISSING", [](std::int32_t, const std::uint8_t*, std::int32_t) {}),
            0);
}

TEST_F(DatabaseTest, InsertKeepsNullApartFromEmpty) {
  const std::uint8_t byte = 7;
  std::int32_t id = 0;
  // The pointer and not the size decides here: a null header is stored as NULL, while a real data
  // pointer with size 0 is stored as X''.
  ASSERT_EQ(db_.InsertRow("EMPTY", 1, 2, nullptr, 0, &byte, 0, &id), 0);
  EXPECT_EQ(id, 1);
  ASSERT_EQ(db_.InsertRow("EMPTY", 3, 4, &byte, 1, nullptr, 0), 0);  // no out-pointer
  RawDb raw(path_);
  EXPECT_EQ(raw.Dump("EMPTY"), (std::vector<std::string>{"1|1|2|NULL|X''", "2|3|4|X'07'|NULL"}));
}

TEST_F(DatabaseTest, UpdatesAndDeletes) {
  const std::uint8_t bytes[] = {0xCA, 0xFE};
  EXPECT_EQ(db_.UpdateRow("T", 1, 8, 9, bytes, 0, bytes, 2), 0);  // size 0 stores NULL
  // A null header pointer stores NULL even with a size of 5. Together with the row before, either
  // a null pointer or a size of 0 makes UpdateRow write a NULL header, unlike InsertRow.
  EXPECT_EQ(db_.UpdateRow("T", 2, 8, 9, nullptr, 5, bytes, 1), 0);
  EXPECT_EQ(db_.UpdateRow("T", 99, 8, 9, bytes, 2, bytes, 2), 0);  // no such row: no change
  EXPECT_EQ(db_.UpdateHeader("T", 3, bytes, 2), 0);
  EXPECT_EQ(db_.UpdateData("T", 3, bytes, 1), 0);
  EXPECT_EQ(db_.UpdateFields("T", 4, -1, -2), 0);
  EXPECT_EQ(db_.DeleteRow("T", 99), 0);
  RawDb raw(path_);
  EXPECT_EQ(raw.Dump("T"),
            (std::vector<std::string>{"1|8|9|NULL|X'CAFE'", "2|8|9|NULL|X'CA'",
                                      "3|6|15|X'CAFE'|X'CA'", "4|-1|-2|NULL|X'04'"}));
  EXPECT_EQ(db_.DeleteRow("T", 2), 0);
  EXPECT_EQ(raw.Dump("T").size(), 3u);
}

TEST_F(DatabaseTest, SelectRow) {
  std::optional<RowHeader> row;
  ASSERT_EQ(db_.SelectRow("T", row, 3), 0);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->f2, 15);
  EXPECT_EQ(row->hdr, Bytes({9, 8}));
  // A missing row is no error here: the status is 0 and the optional that still held row 3 is
  // emptied. FetchData reports the same case as SQLITE_DONE.
  ASSERT_EQ(db_.SelectRow("T", row, 42), 0);
  EXPECT_FALSE(row);
  EXPECT_NE(db_.SelectRow("MISSING", row, 1), 0);
}

TEST_F(DatabaseTest, TablesAndTransactions) {
  EXPECT_EQ(db_.TableExists("t"), 1);  // names compare without case
  EXPECT_EQ(db_.TableExists("MISSING"), 0);
  EXPECT_EQ(db_.DropTable("MISSING"), SQLITE_ERROR);
  EXPECT_EQ(db_.CreateTable("T"), SQLITE_ERROR);
  EXPECT_EQ(db_.CreateTable("NEW_V1"), 0);
  EXPECT_EQ(db_.ClearTable("T"), 0);
  // Clearing a table that does not exist creates it, which brings the list below to four names: T,
  // EMPTY, NEW_V1 and this one.
  EXPECT_EQ(db_.ClearTable("CREATED_BY_CLEAR"), 0);
  EXPECT_EQ(db_.TableExists("CREATED_BY_CLEAR"), 1);
  PtrList<std::string> names;
  ASSERT_EQ(db_.ListTables(names), 0);
  EXPECT_EQ(names.Count(), 4);
  // Has to come before BeginTransaction, since SQLite refuses VACUUM inside a transaction.
  EXPECT_EQ(db_.Vacuum(), 0);

  ASSERT_EQ(db_.BeginTransaction(), 0);
  const std::uint8_t byte = 1;
  ASSERT_EQ(db_.InsertRow("NEW_V1", 0, 0, nullptr, 0, &byte, 1), 0);
  ASSERT_EQ(db_.RollbackTransaction(), 0);
  PtrList<RowHeader> rows;
  ASSERT_EQ(db_.SelectRows("NEW_V1", rows), 0);
  EXPECT_EQ(rows.Count(), 0);
  ASSERT_EQ(db_.BeginTransaction(), 0);
  ASSERT_EQ(db_.InsertRow("NEW_V1", 0, 0, nullptr, 0, &byte, 1), 0);
  ASSERT_EQ(db_.CommitTransaction(), 0);
  ASSERT_EQ(db_.SelectRows("NEW_V1", rows), 0);
  EXPECT_EQ(rows.Count(), 1);
  EXPECT_NE(db_.CommitTransaction(), 0);  // none open
}

TEST_F(DatabaseTest, SecondOpenKeepsTheFirstConnection) {
  sqlite3* first = db_.connection();
  // Opening while already open reports success but ignores the new name; Close must come first to
  // switch files. Closing twice is likewise no error.
  EXPECT_EQ(db_.Open(u"other.db"), 0);
  EXPECT_EQ(db_.connection(), first);
  EXPECT_EQ(db_.Close(), 0);
  EXPECT_FALSE(db_.IsOpen());
  EXPECT_EQ(db_.Close(), 0);
}

TEST_F(DatabaseTest, IdsAboveTwoToThe31KeepTheirLow32Bits) {
  {
    RawDb raw(path_);
    // The id is 4294967303 in the file; its low 32 bits are 7, which is what the row header shows.
    raw.Insert("EMPTY", 4294967296LL + 7, 0, 0, std::nullopt, Bytes({1}));
  }
  PtrList<RowHeader> rows;
  ASSERT_EQ(db_.SelectRows("EMPTY", rows), 0);
  ASSERT_EQ(rows.Count(), 1);
  EXPECT_EQ(rows.At(0)->id, 7);
  const std::uint8_t byte = 1;
  std::int32_t id = 0;
  // SQLite assigns the largest rowid plus one, 4294967304, and the out-value is cut to 8 in the
  // same way.
  ASSERT_EQ(db_.InsertRow("EMPTY", 0, 0, nullptr, 0, &byte, 1, &id), 0);
  EXPECT_EQ(id, 8);  // 2^32 + 8
  {
    RawDb raw(path_);
    raw.Insert("EMPTY", 2147483648LL, 0, 0, std::nullopt, Bytes({1}));
  }
  // All three rows have F1 = 0 and match. Order follows the full 64-bit id, so 2147483648 comes
  // before the two ids above 2^32, although it is cut to the negative INT32_MIN.
  ASSERT_EQ(db_.SelectRows("EMPTY", rows, {FilterOp::Equal, 0}), 0);
  EXPECT_EQ(rows.At(0)->id, INT32_MIN);
}

TEST_F(DatabaseTest, LockHeldElsewhereFailsAtOnceWithBusy) {
  RawDb other(path_);
  // An exclusive transaction takes its lock at once, without needing a write, so the insert below
  // meets it straight away.
  other.Exec("begin exclusive");
  const std::uint8_t byte = 1;
  EXPECT_EQ(db_.InsertRow("T", 0, 0, nullptr, 0, &byte, 1), SQLITE_BUSY);
  other.Exec("rollback");
  EXPECT_EQ(db_.InsertRow("T", 0, 0, nullptr, 0, &byte, 1), 0);
}

TEST(PtrListTest, GrowsByAQuarterPlusTwoAndFindsNamesWithoutCase) {
  PtrList<std::string> list;
  // Push returns the index of the new item.
  EXPECT_EQ(list.Push(std::make_unique<std::string>("WPOIGLOUP_V1")), 0);
  EXPECT_EQ(list.Push(std::make_unique<std::string>("TRACKS_V1")), 1);
  EXPECT_EQ(list.Push(std::make_unique<std::string>("tracks_v1")), 2);
  EXPECT_EQ(list.Capacity(), 4);
  std::vector<std::int32_t> capacities;
  while (list.Count() < 55) {
    list.Push(std::make_unique<std::string>("x"));
    if (capacities.empty() || capacities.back() != list.Capacity())
      capacities.push_back(list.Capacity());
  }
  // Each step adds a quarter, rounded down, plus 2: 4+1+2=7, 7+1+2=10, and so on to 43+10+2=55.
  // The loop stops at 55 items, which just fill the last capacity.
  EXPECT_EQ(capacities, (std::vector<std::int32_t>{4, 7, 10, 14, 19, 25, 33, 43, 55}));
  // Items 1 and 2 both match without case; the first one wins.
  EXPECT_EQ(list.FindName("Tracks_V1"), list.At(1));
  EXPECT_EQ(list.FindName("nothing"), nullptr);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Clear drops the items but keeps the room for them.
  EXPECT_EQ(list.Capacity(), 55);
}

// The guard rolls back itself: closing the connection would roll back as
// well, so the connection stays open here.
TEST_F(DatabaseTest, TransactionGuardRollsBackOnTheOpenConnection) {
  {
    Transaction transaction(db_);
    ASSERT_EQ(transaction.Begin(), 0);
    ASSERT_EQ(db_.InsertRow("T", 1, 2, nullptr, 0, nullptr, 0), 0);
    ASSERT_EQ(db_.DropTable("EMPTY"), 0);
  }  // ends without Commit
  // Nonzero means autocommit is back on, so no transaction is left open. The dropped table must
  // return along with the rows, as SQLite undoes schema changes too.
  EXPECT_NE(sqlite3_get_autocommit(db_.connection()), 0);
  EXPECT_EQ(Ids({}, {}), (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(db_.TableExists("EMPTY"), 1);
  {
    Transaction transaction(db_);
    ASSERT_EQ(transaction.Begin(), 0);
    ASSERT_EQ(db_.InsertRow("T", 1, 2, nullptr, 0, nullptr, 0), 0);
    // After Commit the guard's end must undo nothing, so the fifth row stays.
    ASSERT_EQ(transaction.Commit(), 0);
  }
  EXPECT_EQ(Ids({}, {}).size(), 5u);
}

}  // namespace
