#pragma once

// A SQLite VFS for the tests, layered over the system's default VFS, that
// counts the I/O calls SQLite makes on its files and fails any one of them,
// or cuts the power at any sync. It is registered as the default VFS only
// for the lifetime of a FaultVfs object, in the test program alone.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace testsupport {

class FaultVfs {
 public:
  // The calls counted, on the database file, its journal and any temporary
  // file SQLite opens.
  enum class Call : std::uint8_t {
    kOpen,
    kDelete,
    kAccess,
    kRead,
    kWrite,
    kTruncate,
    kSync,
    kFileSize,
    kLock,
    kUnlock,
    kCheckReservedLock,
  };
  static const char* Name(Call call);

  enum class Fault {
    kNone,
    // Call N fails with the I/O error of its kind (SQLITE_IOERR_READ, ...,
    // SQLITE_CANTOPEN for an open); once, or every call from N on.
    kIoErrorOnce,
    kIoErrorFromNOn,
    // Write N and every write after it fail with SQLITE_FULL (the other
    // calls go on working, as on a full disk).
    kDiskFullFromNOn,
    // Call N, a delete that syncs the folder afterwards (the journal's at a
    // commit), removes the file, but the sync of its folder fails
    // (SQLITE_IOERR_DIR_FSYNC, as the system's VFS says it).
    kFolderSyncAfterDeleteFails,
  };

  // What stays of the data written since a file's last sync when the power
  // is cut.
  enum class Cut {
    kNone,
    kDropUnsynced,    // nothing
    kKeepFirstHalf,   // the first half (rounded up) of each file's unsynced writes, in order
    kFirstHalfBytes,  // the first half of the bytes of each unsynced write
  };

  struct Plan {
    Fault fault = Fault::kNone;
    Cut cut = Cut::kNone;
    // 1-based: the call that fails (kIoError*), the write that first fails
    // (kDiskFullFromNOn, counted among all calls), or the sync at which the
    // power goes (the sync does not happen).
    std::int64_t at = 0;
  };

  // Registers the VFS as the default one; the previous default is restored
  // when the object ends.
  explicit FaultVfs(const Plan& plan);
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // Every call counted so far, in order.
  const std::vector<Call>& calls() const { return calls_; }
  std::int64_t Count(Call call) const;
  // The calls that failed.
  std::int64_t failed() const { return failed_; }

  // Cuts the power now: every file gets back the contents of its last sync
  // (as far as the plan's Cut keeps), and a file deleted since its
  // folder was last synced comes back. With Cut::kNone nothing changes.
  void CutPower();
  // Called at the cut, after CutPower: the process stops here. The default
  // ends the process with _exit(kCutExitStatus).
  static constexpr int kCutExitStatus = 86;

  // The layer's own pieces, used by the VFS and file methods.
  struct Unsynced {
    std::int64_t offset = 0;
    std::vector<std::uint8_t> bytes;   // written; empty for a truncation
    std::vector<std::uint8_t> before;  // what they replaced, within oldSize
    std::int64_t oldSize = 0;
    std::int64_t newSize = 0;
  };
  struct Tracked {
    std::vector<Unsynced> unsynced;
    // A file deleted while its folder was not synced: its contents as of
    // its last sync, which come back at a cut.
    bool deletedUnsynced = false;
    std::vector<std::uint8_t> deletedContents;
  };
  // Counts a call and tells whether it fails and with which code.
  int Enter(Call call, int ioError);
  // The delete just counted is the plan's kFolderSyncAfterDeleteFails.
  bool FolderSyncFailsNow() const {
    return plan_.fault == Fault::kFolderSyncAfterDeleteFails &&
           static_cast<std::int64_t>(calls_.size()) == plan_.at;
  }
  Tracked& Track(const std::string& path) { return tracked_[path]; }
  bool tracking() const { return plan_.cut != Cut::kNone; }
  bool AtCut();  // counts a sync; true when it is the plan's cut
  sqlite3_vfs* base() const { return base_; }

 private:
  Plan plan_;
  sqlite3_vfs* base_ = nullptr;
  sqlite3_vfs vfs_{};
  std::vector<Call> calls_;
  std::int64_t failed_ = 0;
  std::int64_t syncs_ = 0;
  std::map<std::string, Tracked> tracked_;
};

}  // namespace testsupport
