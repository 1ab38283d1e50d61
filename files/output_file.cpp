/*
 * Writes through a buffered stream on a temporary file and puts that file over the target at
 * Commit. Open must succeed first; the text then goes to stream(), and Commit looks for earlier
 * write errors, flushes, publishes and only then closes. Discard gives up the stream and any
 * temporary name, and the destructor calls it too.
 */
#include "files/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

OutputFile::OutputFile(std::string path, bool binary) : path_(std::move(path)), binary_(binary) {}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::Fail(const std::string& what, int errorNumber) {
  error_ = "cannot " + what + " " + path_ + ": " + std::strerror(errorNumber);
}

void OutputFile::Discard() {
  // The stream owns the descriptor, so closing both would close it twice; the descriptor is closed
  // by itself only when fdopen made no stream.
  if (stream_)
    stream_.reset();
  else if (temporary_.descriptor >= 0)
    close(temporary_.descriptor);
  RemoveTemporaryFile(temporary_);
}

bool OutputFile::Open() {
  if (const int error = CreateTemporaryFile(path_, temporary_, binary_); error != 0) {
    Fail("create", error);
    return false;
  }
  stream_.reset(fdopen(temporary_.descriptor, binary_ ? "wb" : "w"));
  if (!stream_) {
    Fail("create", errno);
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
  // The stream keeps only a flag for a write that failed earlier; the file
  // itself then tells why.
  if (std::ferror(file) != 0) {
    Fail("write", WriteErrorOf(temporary_));
    Discard();
    return false;
  }
  // Publishing syncs the descriptor, which knows nothing of text still in the stream's buffer.
  if (std::fflush(file) != 0) {
    Fail("write", errno != 0 ? errno : EIO);
    Discard();
    return false;
  }
  const char* step = "write";
  if (const int error = PublishTemporaryFile(temporary_, path_, step); error != 0) {
    Fail(step, error);
    Discard();
    return false;
  }
  // The file is complete, synced and in place; closing only ends the stream.
  temporary_ = TemporaryFile{};
  if (std::fclose(stream_.release()) != 0) {
    Fail("write", errno);
    return false;
  }
  return true;
}
