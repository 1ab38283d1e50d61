/*
 * Loads a regular file into memory through POSIX calls. The path is opened first and the open
 * descriptor is then examined, so the check and the reads concern the same file even if the name
 * is replaced meanwhile. Each failure returns early with a status and a reason.
 */
#include "convert/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

#ifndef O_NONBLOCK
#define O_NONBLOCK 0  // no FIFOs to block on
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif

// Closes the descriptor on every return path; copying is deleted because two copies would close
// the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode))
    return "it is a directory";
#ifdef S_ISFIFO
  if (S_ISFIFO(mode))
    return "it is a FIFO, not a regular file";
#endif
  return "it is not a regular file";
}

}  // namespace

WholeFile ReadWholeFile(const char* path, std::size_t limit) {
  // Opened without blocking, so that a FIFO is seen for what it is before
  // anything waits for a writer.
  const Descriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_BINARY));
  if (file.get() < 0) {
    // Saved at once, since later calls may change errno.
    const int error = errno;
    return WholeFile::Failed(
        error == ENOENT ? WholeFile::Status::kMissing : WholeFile::Status::kCannotOpen,
        std::strerror(error));
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0)
    return WholeFile::Failed(WholeFile::Status::kCannotOpen, std::strerror(errno));
  if (!S_ISREG(status.st_mode))
    return WholeFile::Failed(WholeFile::Status::kCannotOpen, KindOf(status.st_mode));

  WholeFile result;
  // The amount is fixed here: a 4096-byte file with limit 100 gives 100, and bytes appended later
  // are not read.
  const auto size = std::min(static_cast<std::size_t>(status.st_size), limit);
  try {
    result.bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return WholeFile::Failed(WholeFile::Status::kCannotRead, "not enough memory");
  }
  std::size_t done = 0;
  while (done < size) {
    // A read may deliver fewer bytes than asked for, so each pass continues at `done`.
    const ssize_t read = ::read(file.get(), result.bytes.data() + done, size - done);
    // A signal came before any byte was read: try again.
    if (read < 0 && errno == EINTR)
      continue;
    if (read < 0)
      return WholeFile::Failed(WholeFile::Status::kCannotRead, std::strerror(errno));
    if (read == 0)
      return WholeFile::Failed(WholeFile::Status::kCannotRead,
                               "the file became shorter while it was read");
    done += static_cast<std::size_t>(read);
  }
  result.status = WholeFile::Status::kOk;
  return result;
}
