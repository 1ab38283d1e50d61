/*
 * Loads a file into memory through InputFile: the size found at opening fixes the buffer, and a
 * loop fills it or returns a status with the reason.
 */
#include "files/whole_file.h"

#include <algorithm>
#include <new>

// The same on every system: only opening and reading the file (InputFile,
// input_file.cpp and input_file_win.cpp) differ.

WholeFile ReadWholeFile(const char* path, std::size_t limit) {
  InputFile file;
  std::string why;
  if (const WholeFile::Status status = file.Open(path, why); status != WholeFile::Status::kOk)
    return WholeFile::Failed(status, why);

  WholeFile result;
  // A 10-byte file with limit 4 gives size 4; bytes appended after opening are not read.
  const auto size = std::min(static_cast<std::size_t>(file.size()), limit);
  try {
    result.bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return WholeFile::Failed(WholeFile::Status::kCannotRead, "not enough memory");
  }
  std::size_t done = 0;
  while (done < size) {
    const std::ptrdiff_t read =
        file.Read(std::span<char>(result.bytes.data() + done, size - done), why);
    if (read < 0)
      return WholeFile::Failed(WholeFile::Status::kCannotRead, why);
    // At an early end of file done stays below size, so without this exit the loop would never
    // finish.
    if (read == 0)
      return WholeFile::Failed(WholeFile::Status::kCannotRead,
                               "the file became shorter while it was read");
    done += static_cast<std::size_t>(read);
  }
  result.status = WholeFile::Status::kOk;
  return result;
}
