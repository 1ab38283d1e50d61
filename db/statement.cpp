/*
 * Rejects a closed database before SQLite sees it, dropping any statement held earlier.
 */
#include "db/statement.h"

#include "db/poi_database.h"

int Statement::Prepare(const PoiDatabase& database, const std::string& sql) {
  if (database.connection() == nullptr) {
    Finalize();
    return SQLITE_MISUSE;
  }
  return Prepare(database.connection(), sql.c_str());
}
