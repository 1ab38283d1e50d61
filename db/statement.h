#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <sqlite3.h>

class PoiDatabase;

// Owns one prepared statement and finalizes it when it ends, on every path.
// Parameters and columns are read and written through typed calls; a
// statement run once per row is reset (and its parameters cleared) after
// each run.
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
  // The same on the database's connection (SQLITE_MISUSE when it is closed).
  int Prepare(const PoiDatabase& database, const std::string& sql);

  sqlite3_stmt* get() const { return statement_; }
  explicit operator bool() const { return statement_ != nullptr; }

  // Parameters, from 1. A blob is read in place while the statement runs:
  // a null pointer binds NULL, a non-null pointer with size 0 an empty blob.
  int BindInt(int index, std::int32_t value) { return sqlite3_bind_int(statement_, index, value); }
  int BindNull(int index) { return sqlite3_bind_null(statement_, index); }
  int BindBlob(int index, const std::uint8_t* blob, std::int32_t size) {
    if (blob == nullptr)
      return sqlite3_bind_null(statement_, index);
    return sqlite3_bind_blob(statement_, index, blob, size, SQLITE_STATIC);
  }

  // SQLITE_ROW with a row to read, SQLITE_DONE at the end, else the error.
  int Step() { return sqlite3_step(statement_); }
  // Steps once for a statement that returns no row: 0 (SQLITE_OK) when it
  // ran to completion, else the code of the step.
  int Run() {
    const int status = Step();
    return status == SQLITE_DONE ? SQLITE_OK : status;
  }
  // Ready to run again, without parameters: the blobs bound are the
  // caller's and may go away after the run.
  void Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }

  // Columns of the current row, from 0.
  std::int32_t ColumnInt(int column) const { return sqlite3_column_int(statement_, column); }
  std::int64_t ColumnInt64(int column) const { return sqlite3_column_int64(statement_, column); }
  bool ColumnIsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
  }
  bool ColumnIsInteger(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_INTEGER;
  }
  // The bytes of a column, valid until the next step, reset or finalize;
  // empty (with a null data pointer) for NULL and for an empty blob.
  std::span<const std::uint8_t> ColumnBlob(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    if (bytes == nullptr)
      return {};
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
  }
  // A text column; none for NULL.
  std::optional<std::string> ColumnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (text == nullptr)
      return std::nullopt;
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
  }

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
