#include "db/insert_statement.h"

#include "db/sql_text.h"

namespace {

int BindBlob(sqlite3_stmt* statement, int index, const std::uint8_t* blob, std::int32_t size) {
  if (blob == nullptr)
    return sqlite3_bind_null(statement, index);
  return sqlite3_bind_blob(statement, index, blob, size, SQLITE_STATIC);
}

}  // namespace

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
  sqlite3_stmt* statement = statement_.get();
  int status = sqlite3_bind_int(statement, 1, f1);
  if (status == SQLITE_OK)
    status = sqlite3_bind_int(statement, 2, f2);
  if (status == SQLITE_OK)
    status = BindBlob(statement, 3, hdr, hdrSize);
  if (status == SQLITE_OK)
    status = BindBlob(statement, 4, data, dataSize);
  if (status == SQLITE_OK) {
    status = sqlite3_step(statement);
    if (status == SQLITE_DONE) {
      status = SQLITE_OK;
      if (newId != nullptr)
        *newId = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(sqlite3_last_insert_rowid(connection_)));
    }
  }
  sqlite3_reset(statement);
  // The blobs are the caller's and may go away after this call.
  sqlite3_clear_bindings(statement);
  return status;
}
