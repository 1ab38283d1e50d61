/*
 * Copies standard input in chunks of 64 KiB to a temporary file, whose name path() then gives.
 * Spool copies until the input ends, the limit is passed or something fails, and closes the file
 * before it returns, so that it can be opened again by name. The destructor deletes it by the same
 * name.
 */
#include "files/spooled_input.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/standard_streams.h"
#include "text/wide_text_win.h"

// Windows: the copy is a named file in the temporary folder, removed when
// the object goes (a run ended by the Task Manager leaves it behind).

namespace {

std::string Narrow(const std::wstring& wide) {
  // This call only measures; the one below converts into a string of that size.
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), size,
                        nullptr, nullptr);
  return narrow;
}

}  // namespace

SpooledInput::~SpooledInput() {
  if (named_)
    DeleteFileW(Wide(path_).c_str());
}

SpooledInput::Status SpooledInput::Spool(std::uint64_t limit) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"igo", 0, name) == 0) {
    why_ = "cannot make a temporary file";
    return Status::kCannotRead;
  }
  const std::wstring wide = name;
  path_ = Narrow(wide);
  // GetTempFileNameW has already created the file, so it must be deleted even if opening it fails
  // below.
  named_ = true;
  std::FILE* file = _wfopen(wide.c_str(), L"wb");
  if (file == nullptr) {
    why_ = std::string("cannot make a temporary file: ") + std::strerror(errno);
    return Status::kCannotRead;
  }
  UseBinaryMode(stdin);
  std::vector<char> chunk(1 << 16);
  std::uint64_t total = 0;
  Status status = Status::kOk;
  while (true) {
    const std::size_t read = std::fread(chunk.data(), 1, chunk.size(), stdin);
    total += read;
    // Tested before the write: with a limit of 100000 the first 65536 bytes are copied, and a
    // second full chunk makes 131072 and stops the copy unwritten.
    if (total > limit) {
      status = Status::kTooLarge;
      break;
    }
    if (read > 0 && std::fwrite(chunk.data(), 1, read, file) != read) {
      why_ = "cannot write its temporary copy";
      status = Status::kCannotRead;
      break;
    }
    if (read < chunk.size()) {
      if (std::ferror(stdin) != 0) {
        why_ = errno != 0 ? std::strerror(errno) : "read error";
        status = Status::kCannotRead;
      }
      break;
    }
  }
  // Buffered bytes may fail to be written only at closing; an earlier failure keeps its own
  // status.
  if (std::fclose(file) != 0 && status == Status::kOk) {
    why_ = "cannot write its temporary copy";
    status = Status::kCannotRead;
  }
  return status;
}
