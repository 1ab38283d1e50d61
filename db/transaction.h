#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "db/poi_database.h"

// A transaction on the database that is rolled back when the object ends
// without a successful Commit, on every path.
class Transaction {
 public:
  explicit Transaction(PoiDatabase& database) : database_(database) {}
  ~Transaction() {
    if (active_)
      database_.RollbackTransaction();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // "begin transaction"; returns its status.
  int Begin() {
    const int status = database_.BeginTransaction();
    active_ = status == 0;
    return status;
  }

  // Whether the transaction is still open. After some errors (an I/O
  // error, a full disk) SQLite rolls the whole transaction back by itself;
  // every statement after that would commit on its own.
  bool Active() const { return active_ && database_.InTransaction(); }

  // Notes the database file as it stands before the transaction writes to
  // it, so that a failed Commit can tell whether it still reached the file.
  // Called after a read inside the transaction (which keeps other writers
  // out) and before the first write.
  void NoteFileBeforeWrites() {
    counterBefore_.reset();
    if (database_.UsesRollbackJournal())
      counterBefore_ = database_.FileChangeCounter();
  }

  // "commit"; returns its status. After a failed commit the transaction is
  // still rolled back at the end.
  int Commit() {
    const int status = database_.CommitTransaction();
    if (status == 0)
      active_ = false;
    return status;
  }

  // After a failed Commit: whether the transaction is in the database file
  // all the same, the error having come after the commit's point (the sync
  // of the journal's folder after its deletion, say). It is when SQLite
  // holds no transaction open any more, no journal is left to roll it back,
  // and the file's change counter moved on from what NoteFileBeforeWrites
  // saw. Such a commit may still be in the system's cache only. (With a
  // write-ahead log the answer is always no.)
  bool CommittedDespiteError() const {
    if (!counterBefore_ || database_.InTransaction() || database_.HasHotJournal())
      return false;
    const std::optional<std::uint32_t> now = database_.FileChangeCounter();
    return now && *now != *counterBefore_;
  }

 private:
  PoiDatabase& database_;
  bool active_ = false;
  std::optional<std::uint32_t> counterBefore_;
};

// A named savepoint, inside a transaction or as one of its own, rolled back
// (and released) when the object ends while it is still open.
class Savepoint {
 public:
  Savepoint(PoiDatabase& database, std::string name)
      : database_(database), name_(std::move(name)) {}
  ~Savepoint() {
    if (active_)
      database_.RollbackToSavepoint(name_);
  }
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  // "savepoint <name>"; returns its status.
  int Begin() {
    const int status = database_.BeginSavepoint(name_);
    active_ = status == 0;
    return status;
  }
  bool Active() const { return active_; }

  // Releases it: its changes become the enclosing transaction's (or are
  // committed, when it is the outermost). Returns the status; the savepoint
  // stays open after a failure.
  int Release() {
    const int status = database_.ReleaseSavepoint(name_);
    if (status == 0)
      active_ = false;
    return status;
  }

  // For a savepoint that SQLite already undid with the whole transaction
  // (after a full disk or an I/O error): it is closed, nothing to do.
  void Forget() { active_ = false; }

  // Undoes its changes and releases it; returns the status. It counts as
  // closed either way.
  int RollBack() {
    active_ = false;
    return database_.RollbackToSavepoint(name_);
  }

 private:
  PoiDatabase& database_;
  std::string name_;
  bool active_ = false;
};
