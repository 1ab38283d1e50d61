/*
 * Compiles one insert with four parameters and runs it again for each row with new values. Without
 * a prepared statement, inserting returns SQLITE_MISUSE.
 */
#include "db/insert_statement.h"

#include "db/sql_text.h"

int InsertStatement::Prepare(const PoiDatabase& database, const std::string& table) {
  connection_ = database.connection();
  if (connection_ == nullptr)
    return SQLITE_MISUSE;
  const std::string sql =
      SqlText("insert into %s (F1, F2, HDR, DATA) values (?, ?, ?, ?)", table.c_str());
  return statement_.Prepare(connection_, sql.c_str());
}

int InsertStatement::Insert(std::int32_t f1, std::int32_t f2, const std::uint8_t* hdr,
                            std::int32_t hdrSize, const std::uint8_t* data, std::int32_t dataSize,
                            std::int32_t* newId) {
  if (!statement_)
    return SQLITE_MISUSE;
  // The first failing bind skips the rest, and the row is not run.
  int status = statement_.BindInt(1, f1);
  if (status == SQLITE_OK)
    status = statement_.BindInt(2, f2);
  if (status == SQLITE_OK)
    status = statement_.BindBlob(3, hdr, hdrSize);
  if (status == SQLITE_OK)
    status = statement_.BindBlob(4, data, dataSize);
  if (status == SQLITE_OK) {
    status = statement_.Run();
    // Keeps the low 32 bits: row ID 4294967297 is stored as 1.
    if (status == SQLITE_OK && newId != nullptr)
      *newId = static_cast<std::int32_t>(
          static_cast<std::uint32_t>(sqlite3_last_insert_rowid(connection_)));
  }
  // Done after a failure too, so the next row can bind again.
  statement_.Reset();
  return status;
}
