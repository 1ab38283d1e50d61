#pragma once

#include <cstdint>
#include <string>

#include <sqlite3.h>

#include "db/poi_database.h"
#include "db/statement.h"

// One prepared insert into a table of the common layout, run once per row:
// for many rows inside one transaction it saves compiling the statement
// again for every row. The rows it writes equal those of
// PoiDatabase::InsertRow: F1 and F2 as integers, HDR and DATA as blobs read
// in place (a null pointer stores NULL, a non-null pointer with size 0 an
// empty blob).
class InsertStatement {
 public:
  InsertStatement() = default;
  InsertStatement(const InsertStatement&) = delete;
  InsertStatement& operator=(const InsertStatement&) = delete;

  // Prepares "insert into <table> ..." on the database's connection; returns
  // SQLite's status.
  int Prepare(const PoiDatabase& database, const std::string& table);

  // Inserts one row and stores the low 32 bits of its new ID in `newId`
  // (when given) on success. Returns 0 or the SQLite code of the call that
  // failed; the statement is ready for the next row either way.
  int Insert(std::int32_t f1, std::int32_t f2, const std::uint8_t* hdr, std::int32_t hdrSize,
             const std::uint8_t* data, std::int32_t dataSize, std::int32_t* newId = nullptr);

 private:
  sqlite3* connection_ = nullptr;
  Statement statement_;
};
