#include "files/temporary_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

bool gForceNamed = false;

// The named temporary file that a signal handler removes. One output file is
// written at a time; the slot holds its path while the file exists.
char gPendingPath[4096];
volatile sig_atomic_t gPendingArmed = 0;

extern "C" void RemovePendingAndDie(int signalNumber) {
  if (gPendingArmed != 0)
    unlink(gPendingPath);
  // The handler was installed with SA_RESETHAND: the default action now
  // ends the program with this signal.
  raise(signalNumber);
}

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
      continue;  // an ignored signal stays ignored
    struct sigaction action {};
    action.sa_handler = RemovePendingAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signalNumber, &action, nullptr);
  }
}

// A write beyond the file-size limit then fails with EFBIG instead of ending
// the program, and the failure is reported and cleaned up like any other.
void IgnoreFileSizeSignal() {
  struct sigaction current {};
  if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
    signal(SIGXFSZ, SIG_IGN);
}

bool Arm(const std::string& path) {
  if (path.size() >= sizeof gPendingPath)
    return false;
  InstallSignalHandlers();
  gPendingArmed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(gPendingPath, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gPendingArmed = 1;
  return true;
}

void Disarm() {
  gPendingArmed = 0;
}

std::string DirectoryOf(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : target.substr(0, slash);
}

std::string DescriptorPath(int descriptor) {
  return "/proc/self/fd/" + std::to_string(descriptor);
}

// An unnamed file in the target's directory, or -1 where the system or the
// file system has none, or it could not be linked at the end.
int CreateUnnamed(const std::string& target) {
#ifdef O_TMPFILE
  if (gForceNamed)
    return -1;
  const int descriptor = open(DirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (descriptor < 0)
    return -1;
  // Publishing links the file through its /proc entry.
  if (access(DescriptorPath(descriptor).c_str(), F_OK) != 0) {
    close(descriptor);
    return -1;
  }
  return descriptor;
#else
  static_cast<void>(target);
  return -1;
#endif
}

int CreateNamed(const std::string& target, TemporaryFile& file) {
  std::string pattern = target + ".tmp-XXXXXX";
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0)
    return errno;
  if (!Arm(pattern)) {
    unlink(pattern.c_str());
    close(descriptor);
    return ENAMETOOLONG;
  }
  // mkstemp makes the file private; give it the mode a newly created file
  // would have.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(descriptor, 0666 & ~mask);
  file.descriptor = descriptor;
  file.path = pattern;
  return 0;
}

// Gives the unnamed file a fresh name beside the target; that name is
// renamed over the target next.
int LinkUnnamed(TemporaryFile& file, const std::string& target) {
  const std::string source = DescriptorPath(file.descriptor);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%d", static_cast<long>(getpid()),
                  static_cast<int>((std::clock() + attempt * 7919) % 1000000));
    const std::string name = target + suffix;
    if (!Arm(name))
      return ENAMETOOLONG;
    if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      file.path = name;
      return 0;
    }
    const int error = errno;
    Disarm();
    if (error != EEXIST)
      return error;
  }
  return EEXIST;
}

PublishObserver gObserver = nullptr;

void Observe(const char* done) {
  if (gObserver != nullptr)
    gObserver(done);
}

// Syncs the folder's entries: 0, or the system's error number. A file
// system that cannot sync a folder (EINVAL) has nothing more to give.
int SyncDirectory(const std::string& directory) {
  const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0)
    return errno;
  int error = fsync(descriptor) == 0 ? 0 : errno;
  close(descriptor);
  if (error == EINVAL)
    error = 0;
  if (error == 0)
    Observe("sync the folder");
  return error;
}

}  // namespace

void ObservePublishing(PublishObserver observer) {
  gObserver = observer;
}

void ForceNamedTemporaryFiles(bool force) {
  gForceNamed = force;
}

int CreateTemporaryFile(const std::string& target, TemporaryFile& file, bool /*binary*/) {
  IgnoreFileSizeSignal();
  file = TemporaryFile{};
  const int descriptor = CreateUnnamed(target);
  if (descriptor >= 0) {
    file.descriptor = descriptor;
    return 0;
  }
  return CreateNamed(target, file);
}

int PublishTemporaryFile(TemporaryFile& file, const std::string& target, const char*& step) {
  step = "write";
  if (fsync(file.descriptor) != 0)
    return errno;
  Observe("sync the file");
  step = "replace";
  if (file.path.empty()) {
    if (const int error = LinkUnnamed(file, target); error != 0)
      return error;
  }
  if (std::rename(file.path.c_str(), target.c_str()) != 0)
    return errno;
  Disarm();
  file.path.clear();
  Observe("rename");
  // The new name is on the disk only once the folder is: until then a
  // power cut can leave the old file under it, or on some file systems
  // none.
  step = "sync the folder of";
  return SyncDirectory(DirectoryOf(target));
}

int WriteErrorOf(const TemporaryFile& file) {
  struct stat status {};
  if (fstat(file.descriptor, &status) != 0)
    return errno;
  const char byte = 0;
  if (pwrite(file.descriptor, &byte, 1, status.st_size) < 0)
    return errno;
  return EIO;
}

void RemoveTemporaryFile(TemporaryFile& file) {
  if (!file.path.empty()) {
    unlink(file.path.c_str());
    Disarm();
    file.path.clear();
  }
  file.descriptor = -1;
}
