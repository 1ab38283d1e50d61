#include "files/spooled_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string TemporaryDirectory() {
  const char* directory = std::getenv("TMPDIR");
  return directory != nullptr && *directory != '\0' ? directory : "/tmp";
}

// A file for reading and writing that no other process sees: unnamed where
// the file system allows, else named and removed at once. The name it is
// reopened by is its descriptor's entry in /proc.
int CreateUnnamed(std::string& why) {
  const std::string directory = TemporaryDirectory();
#ifdef O_TMPFILE
  const int unnamed = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0)
    return unnamed;
#endif
  std::string pattern = directory + "/igoconv-input-XXXXXX";
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0) {
    why = "cannot make a temporary file in " + directory + ": " + std::strerror(errno);
    return -1;
  }
  unlink(pattern.c_str());
  return descriptor;
}

bool WriteAll(int descriptor, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(descriptor, bytes, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Standard input is a regular file opened for reading and read from its
// start, which this process may open again under its name in /proc: it is
// then read there as it stands, without the cost of writing a copy.
bool ReadableInPlace(const char* path) {
  struct stat status {};
  const int flags = fcntl(STDIN_FILENO, F_GETFL);
  return fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode) && flags >= 0 &&
         (flags & O_ACCMODE) != O_WRONLY && lseek(STDIN_FILENO, 0, SEEK_CUR) == 0 &&
         access(path, R_OK) == 0;
}

std::uint64_t InputSize() {
  struct stat status {};
  return fstat(STDIN_FILENO, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

}  // namespace

SpooledInput::~SpooledInput() {
  if (descriptor_ >= 0)
    close(descriptor_);
}

SpooledInput::Status SpooledInput::Spool(std::uint64_t limit) {
  if (const char* input = "/proc/self/fd/0"; ReadableInPlace(input)) {
    if (InputSize() > limit)
      return Status::kTooLarge;
    path_ = input;
    return Status::kOk;
  }
  descriptor_ = CreateUnnamed(why_);
  if (descriptor_ < 0)
    return Status::kCannotRead;
  path_ = "/proc/self/fd/" + std::to_string(descriptor_);
  if (access(path_.c_str(), R_OK) != 0) {
    why_ = "cannot reopen a temporary file through /proc";
    return Status::kCannotRead;
  }
  std::vector<char> chunk(1 << 16);
  std::uint64_t total = 0;
  while (true) {
    const ssize_t read = ::read(STDIN_FILENO, chunk.data(), chunk.size());
    if (read < 0 && errno == EINTR)
      continue;
    if (read < 0) {
      why_ = std::strerror(errno);
      return Status::kCannotRead;
    }
    if (read == 0)
      return Status::kOk;
    total += static_cast<std::uint64_t>(read);
    if (total > limit)
      return Status::kTooLarge;
    if (!WriteAll(descriptor_, chunk.data(), static_cast<std::size_t>(read))) {
      why_ = std::string("cannot write its temporary copy: ") +
             std::strerror(errno != 0 ? errno : EIO);
      return Status::kCannotRead;
    }
  }
}
