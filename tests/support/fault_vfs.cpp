/*
 * Passes SQLite's file work through to the default VFS while counting calls, failing the planned
 * one and, when the plan has a cut, recording how to undo what is not yet synced. Counted methods
 * first ask the active FaultVfs through Enter, so a call that fails there never reaches the real
 * file. Writes and truncations of tracked files leave undo records under the file's path, and a
 * sync clears them. At the planned sync, CutPower rewinds each file through its records, replays
 * the part the plan keeps, and the process exits. The methods find their object through one global
 * pointer, so one FaultVfs may exist at a time.
 */
#include "support/fault_vfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace testsupport {

namespace {

FaultVfs* gActive = nullptr;  // the one registered, for the file methods

constexpr const char* kVfsName = "igoconv-fault";

// A file of this VFS: the methods below over the default VFS's own file,
// which lives in the same allocation right after it.
struct FaultFile {
  sqlite3_file file;  // first, so that SQLite's pointer is this object's
  sqlite3_file* real;
  std::string path;  // empty for a temporary file
  bool tracked;      // the database or its journal: its unsynced writes are kept apart
};

// Rounded up to a multiple of 16 so that the default VFS's file object placed behind it is
// aligned: a size of 56 gives (56 + 15) / 16 * 16 = 64.
constexpr std::size_t kFaultFileSize = (sizeof(FaultFile) + 15) / 16 * 16;

FaultFile* Of(sqlite3_file* file) {
  return reinterpret_cast<FaultFile*>(file);
}

// Asks the real file directly, so the layer's own bookkeeping does not shift the call numbers a
// plan refers to. A failed query counts as size 0.
std::int64_t RealSize(sqlite3_file* real) {
  sqlite3_int64 size = 0;
  return real->pMethods->xFileSize(real, &size) == SQLITE_OK ? size : 0;
}

// The bytes [offset, offset + count) of the file as far as it holds them.
std::vector<std::uint8_t> RealBytes(sqlite3_file* real, std::int64_t offset, std::int64_t count,
                                    std::int64_t size) {
  // Clipped at the end of the file: offset 8192, count 4096 and size 10240 give 2048 bytes. A
  // range that starts past the end makes the difference negative, and the result is empty.
  const std::int64_t have = std::max<std::int64_t>(0, std::min(count, size - offset));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(have));
  if (have > 0)
    real->pMethods->xRead(real, bytes.data(), static_cast<int>(have), offset);
  return bytes;
}

// Not counted, since there is no Call value for it. SQLite owns the memory, so only the destructor
// is run, to release the path string that placement new in Open created.
int Close(sqlite3_file* file) {
  FaultFile* self = Of(file);
  sqlite3_file* real = self->real;
  const int status = real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
  self->~FaultFile();
  return status;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  if (const int status = gActive->Enter(FaultVfs::Call::kRead, SQLITE_IOERR_READ);
      status != SQLITE_OK)
    return status;
  sqlite3_file* real = Of(file)->real;
  return real->pMethods->xRead(real, buffer, amount, offset);
}

// The undo record is taken before the real write, while the old bytes and the old size can still
// be read from the file.
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  if (const int status = gActive->Enter(FaultVfs::Call::kWrite, SQLITE_IOERR_WRITE);
      status != SQLITE_OK)
    return status;
  FaultFile* self = Of(file);
  sqlite3_file* real = self->real;
  if (self->tracked && gActive->tracking()) {
    FaultVfs::Unsynced write;
    write.offset = offset;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    write.bytes.assign(bytes, bytes + amount);
    write.oldSize = RealSize(real);
    write.before = RealBytes(real, offset, amount, write.oldSize);
    // A write inside the file leaves its size alone, one past the end grows it: with size 8192,
    // 4096 bytes at 8192 give 12288.
    write.newSize = std::max<std::int64_t>(write.oldSize, offset + amount);
    gActive->Track(self->path).unsynced.push_back(std::move(write));
  }
  return real->pMethods->xWrite(real, buffer, amount, offset);
}

// Recorded like a write but with `bytes` left empty, which is how CutPower tells the two apart.
// `before` holds the tail cut off: going from 12288 to 8192 saves 4096 bytes.
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (const int status = gActive->Enter(FaultVfs::Call::kTruncate, SQLITE_IOERR_TRUNCATE);
      status != SQLITE_OK)
    return status;
  FaultFile* self = Of(file);
  sqlite3_file* real = self->real;
  if (self->tracked && gActive->tracking()) {
    FaultVfs::Unsynced truncation;
    truncation.offset = size;
    truncation.oldSize = RealSize(real);
    truncation.before = RealBytes(real, size, truncation.oldSize - size, truncation.oldSize);
    truncation.newSize = size;
    gActive->Track(self->path).unsynced.push_back(std::move(truncation));
  }
  return real->pMethods->xTruncate(real, size);
}

int Sync(sqlite3_file* file, int flags) {
  if (const int status = gActive->Enter(FaultVfs::Call::kSync, SQLITE_IOERR_FSYNC);
      status != SQLITE_OK)
    return status;
  FaultFile* self = Of(file);
  // AtCut stands last because it counts: only syncs of tracked files under a plan with a cut
  // advance its counter. The test comes before the records are cleared, so this file's data is
  // still unsynced when the power goes.
  if (self->tracked && gActive->tracking() && gActive->AtCut()) {
    gActive->CutPower();
    // _exit runs no destructors or exit handlers, so SQLite gets no chance to roll back or tidy up
    // the files as the cut left them.
    _exit(FaultVfs::kCutExitStatus);
  }
  // The disk's own sync is not called: what a sync keeps at a power cut is
  // this layer's to say, and the runs are many times faster without it.
  static_cast<void>(flags);
  const int status = SQLITE_OK;
  if (self->tracked && gActive->tracking()) {
    // The file's data is on the disk now, and so is its name: the default
    // VFS syncs the folder at the first sync of a journal it created.
    FaultVfs::Tracked& tracked = gActive->Track(self->path);
    tracked.unsynced.clear();
    // From here on a cut keeps the file now at this path instead of bringing back one deleted
    // earlier.
    tracked.deletedUnsynced = false;
    tracked.deletedContents.clear();
  }
  return status;
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  if (const int status = gActive->Enter(FaultVfs::Call::kFileSize, SQLITE_IOERR_FSTAT);
      status != SQLITE_OK)
    return status;
  sqlite3_file* real = Of(file)->real;
  return real->pMethods->xFileSize(real, size);
}

int Lock(sqlite3_file* file, int level) {
  if (const int status = gActive->Enter(FaultVfs::Call::kLock, SQLITE_IOERR_LOCK);
      status != SQLITE_OK)
    return status;
  sqlite3_file* real = Of(file)->real;
  return real->pMethods->xLock(real, level);
}

int Unlock(sqlite3_file* file, int level) {
  if (const int status = gActive->Enter(FaultVfs::Call::kUnlock, SQLITE_IOERR_UNLOCK);
      status != SQLITE_OK)
    return status;
  sqlite3_file* real = Of(file)->real;
  return real->pMethods->xUnlock(real, level);
}

int CheckReservedLock(sqlite3_file* file, int* reserved) {
  if (const int status =
          gActive->Enter(FaultVfs::Call::kCheckReservedLock, SQLITE_IOERR_CHECKRESERVEDLOCK);
      status != SQLITE_OK)
    return status;
  sqlite3_file* real = Of(file)->real;
  return real->pMethods->xCheckReservedLock(real, reserved);
}

// Passed on uncounted, as are the two queries below, so these calls do not move the numbers in a
// plan.
int FileControl(sqlite3_file* file, int op, void* argument) {
  sqlite3_file* real = Of(file)->real;
  return real->pMethods->xFileControl(real, op, argument);
}

int SectorSize(sqlite3_file* file) {
  sqlite3_file* real = Of(file)->real;
  return real->pMethods->xSectorSize(real);
}

int DeviceCharacteristics(sqlite3_file* file) {
  sqlite3_file* real = Of(file)->real;
  return real->pMethods->xDeviceCharacteristics(real);
}

// Version 1: no shared memory (the rollback journal needs none) and no
// memory-mapped reads, so that every read passes through Read.
const sqlite3_io_methods kMethods = {
    1,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The constructor stores the default VFS in pAppData. Its methods must be given that object and
// not ours, which is why each forwarding method calls this.
sqlite3_vfs* Base(sqlite3_vfs* vfs) {
  return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  // SQLite calls xClose after a failed open if pMethods is set, so it stays null until the open
  // has fully succeeded.
  file->pMethods = nullptr;
  if (const int status = gActive->Enter(FaultVfs::Call::kOpen, SQLITE_CANTOPEN);
      status != SQLITE_OK)
    return status;
  auto* self = new (file) FaultFile{};
  self->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kFaultFileSize);
  self->path = name != nullptr ? name : "";
  // Temporary files have no name and are never tracked; their calls are still counted and can
  // still fail.
  self->tracked =
      name != nullptr && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL)) != 0;
  sqlite3_vfs* base = Base(vfs);
  const int status = base->xOpen(base, name, self->real, flags, outFlags);
  if (status != SQLITE_OK) {
    // The default VFS may leave its file needing a close even though the open failed. SQLite sees
    // only the outer file, whose pMethods is null, so it has to be closed here.
    if (self->real->pMethods != nullptr)
      self->real->pMethods->xClose(self->real);
    self->~FaultFile();
    file->pMethods = nullptr;
    return status;
  }
  self->file.pMethods = &kMethods;
  return SQLITE_OK;
}

// The whole file at `path` (empty when it cannot be read).
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return bytes;
  std::uint8_t chunk[8192];
  ssize_t got = 0;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  ::close(fd);
  return bytes;
}

int Delete(sqlite3_vfs* vfs, const char* name, int syncFolder) {
  if (const int status = gActive->Enter(FaultVfs::Call::kDelete, SQLITE_IOERR_DELETE);
      status != SQLITE_OK)
    return status;
  // Must run before the real delete, because FileBytes reads the file by its path.
  if (gActive->tracking()) {
    FaultVfs::Tracked& tracked = gActive->Track(name);
    if (syncFolder != 0) {
      // The folder is synced along with the delete, so the removal is final and nothing is left
      // for a cut to bring back.
      tracked = {};
    } else if (!tracked.deletedUnsynced) {
      // What a cut brings back: the contents as of the last sync.
      std::vector<std::uint8_t> bytes = FileBytes(name);
      // Newest record first, each step restoring the state before that operation. For a file cut
      // from 100 bytes to 0, the empty buffer grows to 100 and gets its old bytes back; for 50
      // bytes appended at 100, `before` is empty and the resize to 100 drops them.
      for (auto op = tracked.unsynced.rbegin(); op != tracked.unsynced.rend(); ++op) {
        if (bytes.size() < static_cast<std::size_t>(op->offset + op->before.size()))
          bytes.resize(static_cast<std::size_t>(op->offset + op->before.size()));
        std::copy(op->before.begin(), op->before.end(), bytes.begin() + op->offset);
        bytes.resize(static_cast<std::size_t>(op->oldSize));
      }
      tracked.unsynced.clear();
      tracked.deletedUnsynced = true;
      tracked.deletedContents = std::move(bytes);
    } else {
      tracked.unsynced.clear();  // a file made again since: only the old one comes back
    }
  }
  sqlite3_vfs* base = Base(vfs);
  // FolderSyncFailsNow compares the plan with the number of calls so far, so it must be asked
  // before another call is counted. The file is removed without a folder sync, and an error from
  // the delete itself takes precedence over the planned one.
  if (syncFolder != 0 && gActive->FolderSyncFailsNow()) {
    const int status = base->xDelete(base, name, 0);
    return status != SQLITE_OK ? status : SQLITE_IOERR_DIR_FSYNC;
  }
  return base->xDelete(base, name, syncFolder);
}

int Access(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
  if (const int status = gActive->Enter(FaultVfs::Call::kAccess, SQLITE_IOERR_ACCESS);
      status != SQLITE_OK)
    return status;
  sqlite3_vfs* base = Base(vfs);
  return base->xAccess(base, name, flags, result);
}

int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  sqlite3_vfs* base = Base(vfs);
  return base->xFullPathname(base, name, size, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) {
  return Base(vfs)->xDlOpen(Base(vfs), name);
}
void DlError(sqlite3_vfs* vfs, int size, char* out) {
  Base(vfs)->xDlError(Base(vfs), size, out);
}
// A function that takes the VFS, the library handle and a symbol name, and returns a pointer to a
// function, in the form SQLite's xDlSym requires.
void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return Base(vfs)->xDlSym(Base(vfs), handle, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* handle) {
  Base(vfs)->xDlClose(Base(vfs), handle);
}
int Randomness(sqlite3_vfs* vfs, int size, char* out) {
  return Base(vfs)->xRandomness(Base(vfs), size, out);
}
int Sleep(sqlite3_vfs* vfs, int microseconds) {
  return Base(vfs)->xSleep(Base(vfs), microseconds);
}
int CurrentTime(sqlite3_vfs* vfs, double* now) {
  return Base(vfs)->xCurrentTime(Base(vfs), now);
}
int GetLastError(sqlite3_vfs* vfs, int size, char* out) {
  return Base(vfs)->xGetLastError(Base(vfs), size, out);
}
// Belongs to version 2 of the VFS interface, so the default VFS must offer it too.
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
  return Base(vfs)->xCurrentTimeInt64(Base(vfs), now);
}

// Writes `bytes` at `offset` of the open file `fd`; the cut's own writes.
void PutBytes(int fd, const std::uint8_t* bytes, std::size_t count, std::int64_t offset) {
  while (count > 0) {
    const ssize_t put = ::pwrite(fd, bytes, count, offset);
    if (put <= 0)
      std::abort();
    bytes += put;
    count -= static_cast<std::size_t>(put);
    offset += put;
  }
}

}  // namespace

// The names are indexed by the enum's value, so they must stay in the order of Call, and a new
// Call needs its name at the same place.
const char* FaultVfs::Name(Call call) {
  static const char* const kNames[] = {"open",
                                       "delete",
                                       "access",
                                       "read",
                                       "write",
                                       "truncate",
                                       "sync",
                                       "file size",
                                       "lock",
                                       "unlock",
                                       "check reserved lock"};
  return kNames[static_cast<int>(call)];
}

FaultVfs::FaultVfs(const Plan& plan) : plan_(plan) {
  // Looked up before this VFS is registered; afterwards the default would be this object itself.
  base_ = sqlite3_vfs_find(nullptr);
  vfs_.iVersion = 2;
  // SQLite allocates this many bytes per open file: room for the FaultFile and, behind it, the
  // default VFS's own file object.
  vfs_.szOsFile = static_cast<int>(kFaultFileSize) + base_->szOsFile;
  vfs_.mxPathname = base_->mxPathname;
  vfs_.zName = kVfsName;
  vfs_.pAppData = base_;
  vfs_.xOpen = Open;
  vfs_.xDelete = Delete;
  vfs_.xAccess = Access;
  vfs_.xFullPathname = FullPathname;
  vfs_.xDlOpen = DlOpen;
  vfs_.xDlError = DlError;
  vfs_.xDlSym = DlSym;
  vfs_.xDlClose = DlClose;
  vfs_.xRandomness = Randomness;
  vfs_.xSleep = Sleep;
  vfs_.xCurrentTime = CurrentTime;
  vfs_.xGetLastError = GetLastError;
  vfs_.xCurrentTimeInt64 = CurrentTimeInt64;
  // Set before registering, because the methods use it without a null check. For the same reason,
  // connections opened through this VFS must be closed before the object ends.
  gActive = this;
  sqlite3_vfs_register(&vfs_, 1);
}

FaultVfs::~FaultVfs() {
  sqlite3_vfs_unregister(&vfs_);
  // Registering it again with 1 makes it the default once more.
  sqlite3_vfs_register(base_, 1);
  gActive = nullptr;
}

// Includes calls that failed, as Enter records a call before it decides its result.
std::int64_t FaultVfs::Count(Call call) const {
  return std::count(calls_.begin(), calls_.end(), call);
}

int FaultVfs::Enter(Call call, int ioError) {
  calls_.push_back(call);
  // The number of this call among all kinds, starting at 1. With `at` 5, kDiskFullFromNOn lets a
  // read as call 5 pass and fails the first write from there on, say call 7.
  const auto n = static_cast<std::int64_t>(calls_.size());
  bool fails = false;
  int code = ioError;
  switch (plan_.fault) {
    case Fault::kNone:
      break;
    case Fault::kIoErrorOnce:
      fails = n == plan_.at;
      break;
    case Fault::kIoErrorFromNOn:
      fails = n >= plan_.at;
      break;
    case Fault::kDiskFullFromNOn:
      fails = call == Call::kWrite && n >= plan_.at;
      code = SQLITE_FULL;
      break;
    case Fault::kFolderSyncAfterDeleteFails:
      break;  // the delete goes on; its folder sync fails (see Delete)
  }
  if (!fails)
    return SQLITE_OK;
  ++failed_;
  return code;
}

// Syncs have a counter of their own: with a cut planned, `at` 2 means the second tracked sync, not
// the second call. An `at` of 0 never matches, as the count starts at 1.
bool FaultVfs::AtCut() {
  return ++syncs_ == plan_.at;
}

// Works on the paths with its own descriptors, so nothing here is counted or made to fail by the
// plan.
void FaultVfs::CutPower() {
  for (auto& [path, tracked] : tracked_) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      // Back to the last sync, then forward again through what stays.
      for (auto op = tracked.unsynced.rbegin(); op != tracked.unsynced.rend(); ++op) {
        PutBytes(fd, op->before.data(), op->before.size(), op->offset);
        if (::ftruncate(fd, op->oldSize) != 0)
          std::abort();
      }
      const std::size_t count = tracked.unsynced.size();
      // Three records keep (3 + 1) / 2 = 2 under kKeepFirstHalf, and a single one is kept.
      // kFirstHalfBytes goes through all of them and shortens each write below; otherwise none are
      // replayed.
      const std::size_t kept = plan_.cut == Cut::kKeepFirstHalf    ? (count + 1) / 2
                               : plan_.cut == Cut::kFirstHalfBytes ? count
                                                                   : 0;
      for (std::size_t i = 0; i < kept; ++i) {
        const Unsynced& op = tracked.unsynced[i];
        // A truncation has no bytes to halve, so it is replayed whole under either plan.
        if (op.bytes.empty()) {
          if (::ftruncate(fd, op.newSize) != 0)
            std::abort();
          continue;
        }
        // A write of 4096 bytes puts back its first 2048, leaving the old contents, or the old end
        // of the file, after them.
        const std::size_t size =
            plan_.cut == Cut::kFirstHalfBytes ? op.bytes.size() / 2 : op.bytes.size();
        PutBytes(fd, op.bytes.data(), size, op.offset);
      }
      ::close(fd);
    }
    // Done after the replay, so that a new file made under the same path is overwritten by the old
    // one, whose deletion had not reached the disk.
    if (tracked.deletedUnsynced) {
      const int back = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (back < 0)
        std::abort();
      PutBytes(back, tracked.deletedContents.data(), tracked.deletedContents.size(), 0);
      ::close(back);
    }
    // The records describe a state that is gone now; a second cut must not apply them again.
    tracked.unsynced.clear();
  }
}

}  // namespace testsupport
