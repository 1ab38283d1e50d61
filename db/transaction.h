#pragma once

#include "db/poi_database.h"

// A transaction on the database that is rolled back when the object ends
// without a successful Commit, on every path.
class Transaction {
 public:
  explicit Transaction(PoiDatabase& database) : database_(database) {}
  ~Transaction() {
    if (active_)
      database_.RollbackTransaction();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // "begin transaction"; returns its status.
  int Begin() {
    const int status = database_.BeginTransaction();
    active_ = status == 0;
    return status;
  }

  // Whether the transaction is still open. After some errors (an I/O
  // error, a full disk) SQLite rolls the whole transaction back by itself;
  // every statement after that would commit on its own.
  bool Active() const { return active_ && sqlite3_get_autocommit(database_.connection()) == 0; }

  // "commit"; returns its status. After a failed commit the transaction is
  // still rolled back at the end.
  int Commit() {
    const int status = database_.CommitTransaction();
    if (status == 0)
      active_ = false;
    return status;
  }

 private:
  PoiDatabase& database_;
  bool active_ = false;
};
