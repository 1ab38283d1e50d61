#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/whole_file.h"

// POSIX: the file is opened without blocking, so that a FIFO is never
// waited on, and must be a regular file.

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

InputFile::~InputFile() {
  Close();
}

void InputFile::Close() {
  if (handle_ >= 0)
    ::close(static_cast<int>(handle_));
  handle_ = -1;
}

WholeFile::Status InputFile::Open(const char* path, std::string& why) {
  Close();
  // Opened without blocking, so that a FIFO is seen for what it is before
  // anything waits for a writer.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_BINARY);
  if (fd < 0) {
    const int error = errno;
    why = std::strerror(error);
    if (error != ENOENT)
      return WholeFile::Status::kCannotOpen;
    // A symbolic link to nothing is there all the same: not to be taken for
    // a missing file.
    struct stat link {};
    if (::lstat(path, &link) == 0) {
      why = "it is a symbolic link to a file that does not exist";
      return WholeFile::Status::kCannotOpen;
    }
    return WholeFile::Status::kMissing;
  }
  handle_ = fd;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    why = std::strerror(errno);
    return WholeFile::Status::kCannotOpen;
  }
  if (!S_ISREG(status.st_mode)) {
    why = KindOf(status.st_mode);
    return WholeFile::Status::kCannotOpen;
  }
  size_ = static_cast<std::uint64_t>(status.st_size);
  stamp_ = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  return WholeFile::Status::kOk;
}

std::ptrdiff_t InputFile::Read(std::span<char> out, std::string& why) {
  while (true) {
    const ssize_t read = ::read(static_cast<int>(handle_), out.data(), out.size());
    if (read < 0 && errno == EINTR)
      continue;
    if (read < 0) {
      why = std::strerror(errno);
      return -1;
    }
    return read;
  }
}
