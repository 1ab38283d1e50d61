/*
 * Writes a file under a temporary name beside its target and renames it into place, so the target
 * keeps its old content until the new one is complete. Open comes first, then writing through the
 * stream, then Commit; without a successful Commit, Discard removes the temporary file, at the
 * latest in the destructor.
 */
#include "convert/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::Fail(const std::string& what, int errorNumber) {
  error_ = "cannot " + what + " " + path_ + ": " + std::strerror(errorNumber);
}

void OutputFile::Discard() {
  stream_.reset();
  if (!temporaryPath_.empty()) {
    unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
  }
}

bool OutputFile::Open() {
  std::string pattern = path_ + ".tmp-XXXXXX";
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0) {
    Fail("create", errno);
    return false;
  }
  temporaryPath_ = pattern;
  // mkstemp makes the file private; give it the mode a newly created file
  // would have.
  const mode_t mask = umask(0);
  // The mask can be read only by setting it, so the old one is put back at once.
  umask(mask);
  // A mask of 022 gives 0644.
  fchmod(descriptor, 0666 & ~mask);
  stream_.reset(fdopen(descriptor, "w"));
  if (!stream_) {
    Fail("create", errno);
    close(descriptor);
    Discard();
    return false;
  }
  static constexpr std::size_t kBufferSize = 1 << 20;
  std::setvbuf(stream_.get(), nullptr, _IOFBF, kBufferSize);
  return true;
}

bool OutputFile::Commit() {
  std::FILE* file = stream_.get();
  if (file == nullptr) {
    if (error_.empty())
      error_ = "cannot write " + path_ + ": not open";
    return false;
  }
  if (std::ferror(file) || std::fflush(file) != 0) {
    Fail("write", errno != 0 ? errno : EIO);
    Discard();
    return false;
  }
  // fflush hands the data to the kernel; fsync waits for the disk before the rename makes the new
  // content visible.
  if (fsync(fileno(file)) != 0) {
    Fail("write", errno);
    Discard();
    return false;
  }
  // Released first, since fclose ends the stream even when it fails and Discard would close it
  // again.
  const int closed = std::fclose(stream_.release());
  if (closed != 0) {
    Fail("write", errno);
    Discard();
    return false;
  }
  if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    Fail("replace", errno);
    Discard();
    return false;
  }
  temporaryPath_.clear();
  return true;
}
