#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "db/ptr_list.h"
#include "db/row_header.h"
#include "db/statement.h"

// Comparison applied to F1 or F2 by SelectRows.
enum class FilterOp : int {
  None = 0,
  Equal = 1,
  NotEqual = 2,
  Less = 3,
  Greater = 4,
  LessOrEqual = 5,
  GreaterOrEqual = 6,
  Between = 7,  // a <= F <= b
  Outside = 8,  // F < a or F > b
};

// How Open treats the file: an existing database only, read-only or
// read-write, or (for tools that build a database) created when missing.
enum class OpenMode { kReadOnly, kReadWrite, kCreate };

struct Filter {
  FilterOp op = FilterOp::None;
  std::int32_t a = 0;
  std::int32_t b = 0;
};

// The one connection to igo.db and every table operation. Every operation
// prepares, runs and finalizes its own statement and returns a status: 0 for
// success, otherwise a SQLite result code (101, SQLITE_DONE, for a missing
// row in FetchData). Only the BLOB columns travel as bound parameters; the
// table names are the program's own constants.
//
// Blob arguments are (pointer, size) pairs read in place while the operation
// runs: a null pointer stands for NULL, a non-null pointer with size 0 for an
// empty blob.
class PoiDatabase {
 public:
  PoiDatabase() = default;
  ~PoiDatabase() { Close(); }
  PoiDatabase(const PoiDatabase&) = delete;
  PoiDatabase& operator=(const PoiDatabase&) = delete;

  // Opens the file and reads its schema once, so that a file that is not a
  // database fails here. Without kCreate a missing file fails with
  // SQLITE_CANTOPEN and nothing is created.
  int Open(const char16_t* fileName, OpenMode mode = OpenMode::kReadWrite);
  int Close();

  // How long a statement waits for a lock that another program holds
  // before it fails with SQLITE_BUSY; 0 (the default) fails at once. Kept
  // for every connection this object opens.
  void SetBusyTimeout(int milliseconds);

  // After a failed write (or a failed open): when the file's rollback
  // journal is still hot (SQLite could not undo a transaction, as on a full
  // disk), closes the connection and opens the file once more in the same
  // mode, which rolls the journal back. Returns kClean when there was
  // nothing of this connection's to undo, kRolledBack when the new
  // connection rolled the journal back, kJournalKept when it could not (with
  // ErrorMessage() saying why).
  enum class Recovery { kClean, kRolledBack, kJournalKept };
  Recovery RollBackUnfinishedWrite();
  // The rollback journal's name: the file's name with "-journal"; and as
  // messages name it (the database as the user named it).
  std::string JournalName() const { return name_ + "-journal"; }
  std::string ShownJournalName() const {
    return shownName_.empty() ? JournalName() : shownName_ + "-journal";
  }

  // Makes `copy` a database in memory holding every page of this one, read
  // in one read transaction; returns 0 or the SQLite code (DescribeError
  // says it in words). The copy's messages name this database.
  int CopyInto(PoiDatabase& copy) const;
  bool IsOpen() const { return connection_ != nullptr; }
  // The connection may only read the file: opened read-only, or opened for
  // writing on a file that cannot be written, which SQLite then reads.
  bool IsReadOnly() const;
  // The name given to the last Open, as UTF-8, for messages; or the name
  // set with SetShownName after it (the database as the user named it).
  const std::string& name() const { return shownName_.empty() ? name_ : shownName_; }
  void SetShownName(std::string name) { shownName_ = std::move(name); }
  sqlite3* connection() const { return connection_; }

  int Execute(const std::string& sql);
  int DropTable(const std::string& table);
  int CreateTable(const std::string& table);
  int ClearTable(const std::string& table);
  int Vacuum();

  int InsertRow(const std::string& table, std::int32_t f1, std::int32_t f2, const std::uint8_t* hdr,
                std::int32_t hdrSize, const std::uint8_t* data, std::int32_t dataSize,
                std::int32_t* newId = nullptr);
  int UpdateRow(const std::string& table, std::int32_t id, std::int32_t f1, std::int32_t f2,
                const std::uint8_t* hdr, std::int32_t hdrSize, const std::uint8_t* data,
                std::int32_t dataSize);
  int UpdateFields(const std::string& table, std::int32_t id, std::int32_t f1, std::int32_t f2);
  int UpdateHeader(const std::string& table, std::int32_t id, const std::uint8_t* hdr,
                   std::int32_t hdrSize);
  int UpdateData(const std::string& table, std::int32_t id, const std::uint8_t* data,
                 std::int32_t dataSize);
  int DeleteRow(const std::string& table, std::int32_t id);

  // Every row (or the rows passing the filters), in ascending ID order,
  // replacing what `rows` held.
  int SelectRows(const std::string& table, PtrList<RowHeader>& rows, Filter f1Filter = {},
                 Filter f2Filter = {});
  // One row by ID; `row` is left empty when no row has the ID.
  int SelectRow(const std::string& table, std::optional<RowHeader>& row, std::int32_t id);
  // The DATA of one row; `data` is written only on success (NULL reads as
  // empty).
  int FetchData(const std::string& table, std::int32_t id, std::vector<std::uint8_t>& data);
  // ID and DATA of every row in ascending ID order, in one statement; the
  // blob handed to `visit` lives until it returns.
  using DataVisitor =
      std::function<void(std::int32_t id, const std::uint8_t* data, std::int32_t size)>;
  int SelectAllData(const std::string& table, const DataVisitor& visit);

  // The number of rows of a table; of the rows whose DATA holds at least
  // one byte; and the sum over those rows of the whole `unitSize`-byte units
  // their DATA holds (the size of a blob is read without its bytes).
  int CountRows(const std::string& table, std::int64_t& rows);
  int CountRowsWithData(const std::string& table, std::int64_t& rows);
  int CountDataUnits(const std::string& table, std::int32_t unitSize, std::int64_t& units);

  int ListTables(PtrList<std::string>& names);
  int TableExists(const std::string& name);
  // Like TableExists, but tells a table that is missing from a schema that
  // cannot be read (a lock held elsewhere): returns the status, and `exists`.
  int HasTable(const std::string& name, bool& exists);
  // SelectAllData where a missing table reads as an empty one; any other
  // failure is returned.
  int ReadTableData(const std::string& table, const DataVisitor& visit);

  int BeginTransaction();
  int CommitTransaction();
  int RollbackTransaction();
  // A named savepoint inside the transaction (or one of its own): begun,
  // released (its changes join the enclosing transaction) or rolled back to
  // and released.
  int BeginSavepoint(const std::string& name);
  int ReleaseSavepoint(const std::string& name);
  int RollbackToSavepoint(const std::string& name);
  // A transaction is open on the connection.
  bool InTransaction() const;

  // The file change counter in the header of the database file as it
  // stands on the disk (not through the connection); none when the file
  // cannot be read. A commit changes it in the file.
  std::optional<std::uint32_t> FileChangeCounter() const;
  // The rollback journal holds a transaction to undo.
  bool HasHotJournal() const;
  // The database commits through a rollback journal (not a write-ahead
  // log, whose commits leave the database file and its header alone until
  // a checkpoint); false when that cannot be read.
  bool UsesRollbackJournal();

  // The connection's error code and message right now. The message says in
  // the user's terms what SQLite's own words leave open: that another
  // program holds the file, that its folder must be writable for the
  // journal, what the system said about a failed read or write.
  int ErrorCode() const;
  std::string ErrorMessage() const;
  // The same words for a status that an operation returned without leaving
  // it on the connection (a copy).
  std::string DescribeError(int code) const;

 private:
  // SQLite's message with what it leaves open for `code`.
  std::string Explained(int code, std::string message) const;
  // One sqlite3_open_v2 with `flags`, then the schema read and the pragma.
  int OpenConnection(const std::string& name, int flags);
  using RowCallback = std::function<int(const Statement&)>;
  // A select of one integer (a count) into `count`.
  int RunCount(const std::string& sql, std::int64_t& count);
  int RunQuery(const std::string& sql, const RowCallback& callback);
  int RunUpdate(const std::string& sql, const std::uint8_t* first, std::int32_t firstSize,
                const std::uint8_t* second, std::int32_t secondSize, int parameters);

  sqlite3* connection_ = nullptr;
  std::string name_;  // as opened, UTF-8
  std::string shownName_;
  int openFlags_ = 0;
  int busyTimeout_ = 0;  // milliseconds
  // A transaction was begun, or the open failed: a hot journal may be this
  // connection's to roll back.
  bool mayHaveWritten_ = false;
};

// Appends one selected row (ROWID, F1, F2, HDR) to `rows`.
int AddRowHeader(PtrList<RowHeader>& rows, const Statement& statement);

// One filter clause for column 1 (F1) or 2 (F2); empty for FilterOp::None
// and for operators outside the known range.
std::string FormatFilter(int column, Filter filter);
