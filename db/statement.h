#pragma once

#include <sqlite3.h>

// Owns one prepared statement and finalizes it when it ends, on every path.
class Statement {
 public:
  Statement() = default;
  ~Statement() { Finalize(); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Prepares `sql` on `connection`; returns SQLite's status.
  int Prepare(sqlite3* connection, const char* sql) {
    Finalize();
    return sqlite3_prepare_v2(connection, sql, -1, &statement_, nullptr);
  }

  sqlite3_stmt* get() const { return statement_; }
  explicit operator bool() const { return statement_ != nullptr; }

  int Step() { return sqlite3_step(statement_); }

  // Finalizes now and returns the result (0 once the statement ran to
  // completion); 0 when there is no statement.
  int Finalize() {
    if (statement_ == nullptr)
      return SQLITE_OK;
    const int status = sqlite3_finalize(statement_);
    statement_ = nullptr;
    return status;
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
};
