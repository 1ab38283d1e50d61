#include "db/poi_database.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>

#include "db/row_statements.h"
#include "db/sql_text.h"
#include "db/statement.h"
#include "text/utf.h"
#include "text/utf8_path.h"

int PoiDatabase::ErrorCode() const {
  return connection_ == nullptr ? SQLITE_MISUSE : sqlite3_errcode(connection_);
}

std::string PoiDatabase::ErrorMessage() const {
  if (connection_ == nullptr)
    return "no database connection";
  return Explained(sqlite3_extended_errcode(connection_), sqlite3_errmsg(connection_));
}

std::string PoiDatabase::DescribeError(int code) const {
  return Explained(code, sqlite3_errstr(code));
}

std::string PoiDatabase::Explained(int code, std::string message) const {
  if ((code & 0xFF) == SQLITE_BUSY) {
    message += ": another program holds " + name();
    if (busyTimeout_ > 0)
      message += " (waited " + std::to_string(busyTimeout_ / 1000) + " seconds for it)";
  } else if (code == SQLITE_READONLY_DIRECTORY) {
    message +=
        ": the folder of " + name() + " must be writable for the journal " + ShownJournalName();
  } else if (connection_ != nullptr &&
             ((code & 0xFF) == SQLITE_IOERR || (code & 0xFF) == SQLITE_CANTOPEN)) {
    if (const int error = sqlite3_system_errno(connection_); error != 0)
      message += std::string(" (") + std::strerror(error) + ")";
  }
  return message;
}

bool PoiDatabase::IsReadOnly() const {
  return connection_ != nullptr && sqlite3_db_readonly(connection_, "main") != 0;
}

void PoiDatabase::SetBusyTimeout(int milliseconds) {
  busyTimeout_ = milliseconds;
  if (connection_ != nullptr)
    sqlite3_busy_timeout(connection_, busyTimeout_);
}

namespace {

int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadOnly:
      return SQLITE_OPEN_READONLY;
    case OpenMode::kReadWrite:
      return SQLITE_OPEN_READWRITE;
    case OpenMode::kCreate:
      break;
  }
  return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
}

}  // namespace

int PoiDatabase::Open(const char16_t* fileName, OpenMode mode) {
  if (connection_ != nullptr)
    return SQLITE_OK;
  // SQLite takes the name as UTF-8 here and hands it to the system as
  // Unicode, so every name that the UTF-16 call could open opens.
  const std::string name = Utf16ToUtf8(fileName);
  name_ = name;
  openFlags_ = OpenFlags(mode);
  int status = OpenConnection(name, openFlags_);
  if (mode == OpenMode::kReadOnly && status != SQLITE_OK && connection_ != nullptr &&
      sqlite3_extended_errcode(connection_) == SQLITE_READONLY_ROLLBACK) {
    // A transaction that was cut short (a killed import) left its journal,
    // which only a connection that may write can roll back. Once that is
    // done, the database is opened read-only again.
    Close();
    if (OpenConnection(name, SQLITE_OPEN_READWRITE) != SQLITE_OK)
      return ErrorCode();
    Close();
    status = OpenConnection(name, SQLITE_OPEN_READONLY);
  }
  mayHaveWritten_ = status != SQLITE_OK;
  return status;
}

int PoiDatabase::OpenConnection(const std::string& name, int flags) {
  // Only one thread ever uses a connection: without the lock that SQLite
  // otherwise takes on every call (each step and each column read) a large
  // table reads noticeably faster.
  const int status =
      sqlite3_open_v2(name.c_str(), &connection_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (connection_ == nullptr)
    return status != SQLITE_OK ? status : SQLITE_NOMEM;
  if (ErrorCode() != SQLITE_OK)
    return ErrorCode();  // the handle stays until Close
  sqlite3_busy_timeout(connection_, busyTimeout_);
  // Opening does not read the file; reading the schema tells a database
  // from any other file (and rolls back what an unfinished transaction left).
  if (Execute("select count(*) from sqlite_master;") != SQLITE_OK)
    return ErrorCode() != SQLITE_OK ? ErrorCode() : SQLITE_NOTADB;
  // A connection that writes commits so that a power cut right after does
  // not undo it: besides syncing the journal before the database is written
  // and the database before the journal goes (as "on" does), the journal
  // is synced once more with its record count, and its folder after the
  // journal is deleted. Otherwise the deletion may not reach the disk, and
  // the journal that comes back with the power rolls a committed import
  // back. A read-only connection only ever rolls back a journal left
  // behind, which it does again after a cut.
  Execute((flags & SQLITE_OPEN_READWRITE) != 0 ? "PRAGMA synchronous = extra;"
                                               : "PRAGMA synchronous = on;");
  return ErrorCode();
}

namespace {

// Whether a rollback journal still holds a transaction to undo: it exists
// and begins with the journal header's magic number (a journal that SQLite
// finished with is deleted, cut to nothing or has its header zeroed).
bool IsHotJournal(const std::string& utf8Name) {
  static constexpr unsigned char kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  std::ifstream journal(Utf8Path(utf8Name), std::ios::binary);
  char head[sizeof kMagic] = {};
  if (!journal.read(head, sizeof head))
    return false;
  return std::memcmp(head, kMagic, sizeof kMagic) == 0;
}

}  // namespace

bool PoiDatabase::HasHotJournal() const {
  return IsHotJournal(JournalName());
}

bool PoiDatabase::UsesRollbackJournal() {
  std::string mode;
  const int status = RunQuery("PRAGMA journal_mode", [&mode](const Statement& statement) {
    mode = statement.ColumnText(0).value_or("");
    return 0;
  });
  return status == SQLITE_OK && !mode.empty() && mode != "wal";
}

std::optional<std::uint32_t> PoiDatabase::FileChangeCounter() const {
  // Bytes 24 to 27 of the header, big-endian.
  std::ifstream file(Utf8Path(name_), std::ios::binary);
  unsigned char head[28] = {};
  if (!file.read(reinterpret_cast<char*>(head), sizeof head))
    return std::nullopt;
  return std::uint32_t{head[24]} << 24 | std::uint32_t{head[25]} << 16 |
         std::uint32_t{head[26]} << 8 | head[27];
}

int PoiDatabase::CopyInto(PoiDatabase& copy) const {
  copy.Close();
  if (connection_ == nullptr)
    return SQLITE_MISUSE;
  copy.shownName_ = name();
  copy.busyTimeout_ = busyTimeout_;
  if (const int status =
          copy.OpenConnection(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      status != SQLITE_OK)
    return status;
  // Every page in one read of the file (waiting, as any read does, for a
  // lock that another program holds).
  const std::unique_ptr<sqlite3_backup, decltype(&sqlite3_backup_finish)> backup(
      sqlite3_backup_init(copy.connection_, "main", connection_, "main"), &sqlite3_backup_finish);
  if (backup == nullptr)
    return copy.ErrorCode();
  const int status = sqlite3_backup_step(backup.get(), -1);
  return status == SQLITE_DONE ? SQLITE_OK : status;
}

PoiDatabase::Recovery PoiDatabase::RollBackUnfinishedWrite() {
  // A journal is this connection's only when it began to write, or when
  // opening failed, which may be a journal it found and could not roll back.
  // A lock held elsewhere means the journal, if any, is the other
  // program's.
  if (!mayHaveWritten_ || (ErrorCode() & 0xFF) == SQLITE_BUSY || !HasHotJournal())
    return Recovery::kClean;
  // Only a new connection rolls a hot journal back: it must do so before its
  // first read, so a successful read of the schema tells that it did.
  Close();
  if (OpenConnection(name_, openFlags_) != SQLITE_OK)
    return Recovery::kJournalKept;
  mayHaveWritten_ = false;
  return Recovery::kRolledBack;
}

int PoiDatabase::Close() {
  if (connection_ == nullptr)
    return SQLITE_OK;
  if (sqlite3_close(connection_) != SQLITE_OK) {
    const int code = sqlite3_errcode(connection_);
    if (code != SQLITE_OK)
      return code;  // still busy: the connection stays
  }
  connection_ = nullptr;
  return SQLITE_OK;
}

int PoiDatabase::Execute(const std::string& sql) {
  Statement statement;
  if (statement.Prepare(connection_, sql.c_str()) != SQLITE_OK)
    return ErrorCode();
  if (!statement)
    return SQLITE_OK;  // nothing but white space or a comment
  while (statement.Step() == SQLITE_ROW) {
  }
  return statement.Finalize();
}

int PoiDatabase::DropTable(const std::string& table) {
  Execute(SqlText("DROP TABLE %s;", table.c_str()));
  return ErrorCode();
}

int PoiDatabase::CreateTable(const std::string& table) {
  Execute(
      SqlText("CREATE TABLE %s( ID INTEGER NOT NULL, F1 INTEGER, F2 INTEGER, HDR BLOB, "
              "DATA BLOB, CONSTRAINT %s_PK PRIMARY KEY (ID) );",
              table.c_str(), table.c_str()));
  return ErrorCode();
}

int PoiDatabase::ClearTable(const std::string& table) {
  Execute(SqlText("DELETE FROM %s;", table.c_str()));
  if (ErrorCode() != SQLITE_OK)
    return CreateTable(table);
  return SQLITE_OK;
}

int PoiDatabase::Vacuum() {
  Execute("VACUUM;");
  return ErrorCode();
}

int PoiDatabase::InsertRow(const std::string& table, std::int32_t f1, std::int32_t f2,
                           const std::uint8_t* hdr, std::int32_t hdrSize, const std::uint8_t* data,
                           std::int32_t dataSize, std::int32_t* newId) {
  Statement statement;
  const std::string sql =
      SqlText("insert into %s (F1, F2, HDR, DATA) values (%d, %d,?,?)", table.c_str(), f1, f2);
  if (statement.Prepare(connection_, sql.c_str()) != SQLITE_OK)
    return ErrorCode();
  if (const int status = statement.BindBlob(1, hdr, hdrSize); status != SQLITE_OK)
    return status;
  if (const int status = statement.BindBlob(2, data, dataSize); status != SQLITE_OK)
    return status;
  if (const int status = statement.Step(); status != SQLITE_DONE)
    return status;
  if (newId != nullptr)
    *newId = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(sqlite3_last_insert_rowid(connection_)));
  statement.Finalize();
  return ErrorCode();
}

int PoiDatabase::RunUpdate(const std::string& sql, const std::uint8_t* first,
                           std::int32_t firstSize, const std::uint8_t* second,
                           std::int32_t secondSize, int parameters) {
  Statement statement;
  if (statement.Prepare(connection_, sql.c_str()) != SQLITE_OK)
    return ErrorCode();
  // An update stores NULL for an empty blob as for none.
  const auto orNull = [](const std::uint8_t* blob, std::int32_t size) {
    return size == 0 ? nullptr : blob;
  };
  if (const int status = statement.BindBlob(1, orNull(first, firstSize), firstSize);
      status != SQLITE_OK)
    return status;
  if (parameters == 2) {
    if (const int status = statement.BindBlob(2, orNull(second, secondSize), secondSize);
        status != SQLITE_OK)
      return status;
  }
  const int status = statement.Step();
  statement.Finalize();
  return status == SQLITE_DONE ? SQLITE_OK : status;
}

int PoiDatabase::UpdateRow(const std::string& table, std::int32_t id, std::int32_t f1,
                           std::int32_t f2, const std::uint8_t* hdr, std::int32_t hdrSize,
                           const std::uint8_t* data, std::int32_t dataSize) {
  return RunUpdate(
      SqlText("update %s SET F1=%d,F2=%d,HDR=?,DATA=? where ROWID=%d;", table.c_str(), f1, f2, id),
      hdr, hdrSize, data, dataSize, 2);
}

int PoiDatabase::UpdateHeader(const std::string& table, std::int32_t id, const std::uint8_t* hdr,
                              std::int32_t hdrSize) {
  return RunUpdate(SqlText("update %s SET HDR=? where ROWID=%d;", table.c_str(), id), hdr, hdrSize,
                   nullptr, 0, 1);
}

int PoiDatabase::UpdateData(const std::string& table, std::int32_t id, const std::uint8_t* data,
                            std::int32_t dataSize) {
  return RunUpdate(SqlText("update %s SET DATA=? where ROWID=%d;", table.c_str(), id), data,
                   dataSize, nullptr, 0, 1);
}

int PoiDatabase::UpdateFields(const std::string& table, std::int32_t id, std::int32_t f1,
                              std::int32_t f2) {
  Execute(SqlText("update %s SET F1=%d, F2=%d where ROWID=%d;", table.c_str(), f1, f2, id));
  return ErrorCode();
}

int PoiDatabase::DeleteRow(const std::string& table, std::int32_t id) {
  return Execute(SqlText("DELETE FROM %s where ROWID=%d;", table.c_str(), id));
}

int PoiDatabase::FetchData(const std::string& table, std::int32_t id,
                           std::vector<std::uint8_t>& data) {
  Statement statement;
  const std::string sql = SqlText("select DATA from %s WHERE ROWID=%d", table.c_str(), id);
  if (statement.Prepare(connection_, sql.c_str()) != SQLITE_OK)
    return ErrorCode();
  if (const int status = statement.Step(); status != SQLITE_ROW)
    return status;
  const std::span<const std::uint8_t> bytes = statement.ColumnBlob(0);
  data.assign(bytes.begin(), bytes.end());
  return SQLITE_OK;
}

int PoiDatabase::SelectAllData(const std::string& table, const DataVisitor& visit) {
  DataCursor rows;
  if (rows.Open(*this, table) != SQLITE_OK)
    return ErrorCode();
  std::int32_t id = 0;
  std::span<const std::uint8_t> data;
  int status = SQLITE_OK;
  while ((status = rows.Next(id, data)) == SQLITE_ROW)
    visit(id, data.data(), static_cast<std::int32_t>(data.size()));
  return status == SQLITE_DONE ? SQLITE_OK : status;
}

std::string FormatFilter(int column, Filter filter) {
  switch (filter.op) {
    case FilterOp::Equal:
      return SqlText("F%d=%d", column, filter.a);
    case FilterOp::NotEqual:
      return SqlText("F%d<>%d", column, filter.a);
    case FilterOp::Less:
      return SqlText("F%d<%d", column, filter.a);
    case FilterOp::Greater:
      return SqlText("F%d>%d", column, filter.a);
    case FilterOp::LessOrEqual:
      return SqlText("F%d<=%d", column, filter.a);
    case FilterOp::GreaterOrEqual:
      return SqlText("F%d>=%d", column, filter.a);
    case FilterOp::Between:
      return SqlText("F%d>=%d AND F%d<=%d", column, filter.a, column, filter.b);
    case FilterOp::Outside:
      return SqlText("(F%d<%d OR F%d>%d)", column, filter.a, column, filter.b);
    case FilterOp::None:
      break;
  }
  return {};  // no operator, or one outside the known range: no clause
}

int AddRowHeader(PtrList<RowHeader>& rows, const Statement& statement) {
  auto row = std::make_unique<RowHeader>();
  row->id = statement.ColumnInt(0);
  row->f1 = statement.ColumnInt(1);
  row->f2 = statement.ColumnInt(2);
  const std::span<const std::uint8_t> hdr = statement.ColumnBlob(3);
  row->hdr.assign(hdr.begin(), hdr.end());
  rows.Push(std::move(row));
  return 0;
}

int PoiDatabase::SelectRows(const std::string& table, PtrList<RowHeader>& rows, Filter f1Filter,
                            Filter f2Filter) {
  rows.Clear();
  const std::string f1Clause = FormatFilter(1, f1Filter);
  const std::string f2Clause = FormatFilter(2, f2Filter);
  const bool hasF1 = !f1Clause.empty();
  const bool hasF2 = !f2Clause.empty();
  const std::string sql = SqlText("select ROWID, F1, F2, HDR from %s%s %s %s %s", table.c_str(),
                                  hasF1 || hasF2 ? " WHERE" : "", f1Clause.c_str(),
                                  hasF1 && hasF2 ? "AND" : "", f2Clause.c_str());
  return RunQuery(sql,
                  [&rows](const Statement& statement) { return AddRowHeader(rows, statement); });
}

int PoiDatabase::SelectRow(const std::string& table, std::optional<RowHeader>& row,
                           std::int32_t id) {
  PtrList<RowHeader> rows;
  const int status =
      RunQuery(SqlText("select ROWID, F1, F2, HDR from %s WHERE ROWID=%d", table.c_str(), id),
               [&rows](const Statement& statement) { return AddRowHeader(rows, statement); });
  if (status == SQLITE_OK) {
    row.reset();
    if (rows.Count() > 0)
      row = std::move(*rows.At(0));
  }
  return status;
}

int PoiDatabase::ListTables(PtrList<std::string>& names) {
  names.Clear();
  return RunQuery("select name from sqlite_master where type='table'",
                  [&names](const Statement& statement) {
                    names.Push(std::make_unique<std::string>(statement.ColumnText(0).value_or("")));
                    return 0;
                  });
}

int PoiDatabase::TableExists(const std::string& name) {
  PtrList<std::string> names;
  ListTables(names);
  return names.FindName(name) != nullptr ? 1 : 0;
}

int PoiDatabase::HasTable(const std::string& name, bool& exists) {
  PtrList<std::string> names;
  const int status = ListTables(names);
  if (status == SQLITE_OK)
    exists = names.FindName(name) != nullptr;
  return status;
}

int PoiDatabase::ReadTableData(const std::string& table, const DataVisitor& visit) {
  bool exists = false;
  if (const int status = HasTable(table, exists); status != SQLITE_OK)
    return status;
  return exists ? SelectAllData(table, visit) : SQLITE_OK;
}

int PoiDatabase::BeginTransaction() {
  mayHaveWritten_ = true;
  return Execute("begin transaction");
}
int PoiDatabase::CommitTransaction() {
  return Execute("commit");
}
int PoiDatabase::RollbackTransaction() {
  return Execute("rollback");
}
int PoiDatabase::BeginSavepoint(const std::string& name) {
  return Execute("savepoint " + name);
}
int PoiDatabase::ReleaseSavepoint(const std::string& name) {
  return Execute("release " + name);
}
int PoiDatabase::RollbackToSavepoint(const std::string& name) {
  const int status = Execute("rollback to " + name);
  return status != SQLITE_OK ? status : ReleaseSavepoint(name);
}
bool PoiDatabase::InTransaction() const {
  return connection_ != nullptr && sqlite3_get_autocommit(connection_) == 0;
}

int PoiDatabase::CountRows(const std::string& table, std::int64_t& rows) {
  return RunCount(SqlText("select count(*) from %s", table.c_str()), rows);
}

int PoiDatabase::CountRowsWithData(const std::string& table, std::int64_t& rows) {
  return RunCount(SqlText("select count(*) from %s where length(DATA) > 0", table.c_str()), rows);
}

int PoiDatabase::CountDataUnits(const std::string& table, std::int32_t unitSize,
                                std::int64_t& units) {
  return RunCount(SqlText("select total(length(DATA) / %d) from %s where length(DATA) > 0",
                          unitSize, table.c_str()),
                  units);
}

int PoiDatabase::RunCount(const std::string& sql, std::int64_t& count) {
  Statement statement;
  if (statement.Prepare(connection_, sql.c_str()) != SQLITE_OK)
    return ErrorCode();
  if (const int status = statement.Step(); status != SQLITE_ROW)
    return status;
  count = statement.ColumnInt64(0);
  return SQLITE_OK;
}

int PoiDatabase::RunQuery(const std::string& sql, const RowCallback& callback) {
  Statement statement;
  if (statement.Prepare(connection_, sql.c_str()) != SQLITE_OK)
    return ErrorCode();
  int code = SQLITE_DONE;
  while ((code = statement.Step()) == SQLITE_ROW) {
    if (const int result = callback(statement); result != 0) {
      code = result;
      break;
    }
  }
  statement.Finalize();
  return code == SQLITE_DONE ? SQLITE_OK : code;
}
