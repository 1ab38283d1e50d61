#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

// Reading an input file whole, with one read call, without ever blocking on
// something that is not a regular file (a FIFO, a device).
struct WholeFile {
  enum class Status {
    kOk,
    kMissing,     // no such file
    kCannotOpen,  // it exists but cannot be opened, or is not a regular file
    kCannotRead,  // opened, but reading failed
  };
  Status status = Status::kMissing;
  std::string bytes;  // with kOk
  std::string why;    // otherwise: the reason, for a message

  static WholeFile Failed(Status status, std::string why) {
    WholeFile result;
    result.status = status;
    result.why = std::move(why);
    return result;
  }
};

// Reads the file whole, or only its first `limit` bytes (all of a shorter
// file).
WholeFile ReadWholeFile(const char* path, std::size_t limit = static_cast<std::size_t>(-1));

// An input file read piece by piece: opened as ReadWholeFile opens it (a
// regular file only, without blocking on anything else).
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path`: kOk, or the status and the reason as ReadWholeFile gives
  // them.
  WholeFile::Status Open(const char* path, std::string& why);
  // The size and a stamp of the last change when the file was opened, to
  // tell whether it changed since.
  std::uint64_t size() const { return size_; }
  std::int64_t stamp() const { return stamp_; }
  // Reads the next bytes into `out`: their number, 0 at the end of the file,
  // or -1 after a failure, with `why` set.
  std::ptrdiff_t Read(std::span<char> out, std::string& why);

 private:
  void Close();

  std::intptr_t handle_ = -1;  // the platform's descriptor or handle
  std::uint64_t size_ = 0;
  std::int64_t stamp_ = 0;
};
