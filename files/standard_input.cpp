/*
 * Reads standard input to its end into memory, bytes unchanged, and returns them or the reason it
 * failed.
 */
#include <cerrno>
#include <cstring>
#include <new>

#include "files/standard_streams.h"

WholeFile ReadStandardInput() {
  UseBinaryMode(stdin);
  WholeFile result;
  char chunk[1 << 16];
  while (true) {
    const std::size_t read = std::fread(chunk, 1, sizeof chunk, stdin);
    if (read > 0) {
      try {
        result.bytes.append(chunk, read);
      } catch (const std::bad_alloc&) {
        return WholeFile::Failed(WholeFile::Status::kCannotRead, "not enough memory");
      }
    }
    // fread fills the whole chunk unless the input ended or failed, so a short count ends the loop
    // either way.
    if (read < sizeof chunk) {
      if (std::ferror(stdin) != 0)
        return WholeFile::Failed(WholeFile::Status::kCannotRead,
                                 errno != 0 ? std::strerror(errno) : "read error");
      break;
    }
  }
  result.status = WholeFile::Status::kOk;
  return result;
}
