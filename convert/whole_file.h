#pragma once

#include <cstddef>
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
