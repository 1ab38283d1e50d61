/*
 * Deletes, updates and reads single rows by ROWID, and opens an ordered scan, on statements
 * compiled once per table. Prepare must succeed first; each row call then binds, steps and resets,
 * leaving the statement ready for the next ID. A failing bind skips the run, and its code is
 * returned.
 */
#include "db/row_statements.h"

#include "db/sql_text.h"

int RowDelete::Prepare(const PoiDatabase& database, const std::string& table) {
  return statement_.Prepare(database, SqlText("delete from %s where ROWID=?", table.c_str()));
}

int RowDelete::Delete(std::int32_t id) {
  int status = statement_.BindInt(1, id);
  if (status == SQLITE_OK)
    status = statement_.Run();
  // The outcome is already in status, which Reset leaves alone; an ID with no row also ends as 0.
  statement_.Reset();
  return status;
}

int RowUpdate::Prepare(const PoiDatabase& database, const std::string& table) {
  return statement_.Prepare(database,
                            SqlText("update %s set F1=?, DATA=? where ROWID=?", table.c_str()));
}

int RowUpdate::Update(std::int32_t id, std::int32_t f1, const std::uint8_t* data,
                      std::int32_t size) {
  int status = statement_.BindInt(1, f1);
  if (status == SQLITE_OK)
    status = statement_.BindBlob(2, data, size);
  if (status == SQLITE_OK)
    status = statement_.BindInt(3, id);
  if (status == SQLITE_OK)
    status = statement_.Run();
  statement_.Reset();
  return status;
}

int RowFetch::Prepare(const PoiDatabase& database, const std::string& table) {
  return statement_.Prepare(database,
                            SqlText("select DATA, F1 from %s where ROWID=?", table.c_str()));
}

int RowFetch::Fetch(std::int32_t id, std::optional<std::vector<std::uint8_t>>& data,
                    std::optional<std::int64_t>& f1) {
  int status = statement_.BindInt(1, id);
  if (status == SQLITE_OK) {
    status = statement_.Step();
    if (status == SQLITE_ROW) {
      status = SQLITE_OK;
      f1.reset();
      if (statement_.ColumnIsInteger(1))
        f1 = statement_.ColumnInt64(1);
      data.reset();
      // ColumnBlob gives an empty span for NULL and for an empty blob, so only this test tells
      // them apart.
      if (!statement_.ColumnIsNull(0)) {
        const std::span<const std::uint8_t> bytes = statement_.ColumnBlob(0);
        // Copied because the reset below ends the life of these bytes.
        data.emplace(bytes.begin(), bytes.end());
      }
    } else if (status == SQLITE_DONE) {
      // On this path data and f1 keep the caller's old values.
      status = SQLITE_NOTFOUND;
    }
  }
  statement_.Reset();
  return status;
}

int DataCursor::Open(const PoiDatabase& database, const std::string& table) {
  return statement_.Prepare(database,
                            SqlText("select ROWID, DATA from %s order by ROWID", table.c_str()));
}
