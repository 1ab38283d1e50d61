#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/poi_database.h"
#include "db/statement.h"

// Statements on one row of a table of the common layout, chosen by its ID:
// prepared once and run for many rows (inside one transaction, where
// compiling the statement for every row would cost more than running it).
// Each returns 0 or the SQLite code of the call that failed, and is ready
// for the next row either way.

// Deletes a row.
class RowDelete {
 public:
  int Prepare(const PoiDatabase& database, const std::string& table);
  int Delete(std::int32_t id);

 private:
  Statement statement_;
};

// Sets F1 and DATA of a row; DATA is read in place (a null pointer stores
// NULL, a non-null pointer with size 0 an empty blob).
class RowUpdate {
 public:
  int Prepare(const PoiDatabase& database, const std::string& table);
  int Update(std::int32_t id, std::int32_t f1, const std::uint8_t* data, std::int32_t size);

 private:
  Statement statement_;
};

// Reads DATA (none for NULL) and F1 (none when it is not an integer) of a
// row; SQLITE_NOTFOUND when no row has the ID.
class RowFetch {
 public:
  int Prepare(const PoiDatabase& database, const std::string& table);
  int Fetch(std::int32_t id, std::optional<std::vector<std::uint8_t>>& data,
            std::optional<std::int64_t>& f1);

 private:
  Statement statement_;
};

// ID and DATA of every row of a table in ascending ID order, one row at a
// time, for a reader that stops and goes on as its caller asks.
class DataCursor {
 public:
  int Open(const PoiDatabase& database, const std::string& table);
  // SQLITE_ROW with the row's ID and DATA (valid until the next call; empty
  // for NULL), SQLITE_DONE after the last row, else the error. The cursor
  // is closed after SQLITE_DONE and after an error.
  int Next(std::int32_t& id, std::span<const std::uint8_t>& data) {
    if (!statement_)
      return SQLITE_DONE;
    const int status = statement_.Step();
    if (status != SQLITE_ROW) {
      statement_.Finalize();
      return status;
    }
    id = statement_.ColumnInt(0);
    data = statement_.ColumnBlob(1);
    return SQLITE_ROW;
  }
  void Close() { statement_.Finalize(); }
  explicit operator bool() const { return static_cast<bool>(statement_); }

 private:
  Statement statement_;
};
