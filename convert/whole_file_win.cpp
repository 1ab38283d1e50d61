/*
 * Loads a disk file into memory through the Win32 API, with the same statuses as the POSIX reader.
 * The name is checked for a directory, then opened, and the type and size are taken from the open
 * handle before the read loop starts. System error codes become message texts in one helper, and
 * the handle is closed on every return path.
 */
#include "convert/whole_file.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "text/wide_text_win.h"

// Windows: the file is opened by its UTF-16 name; anything but a disk file
// (a directory, a device, a pipe) is refused before it is read.

namespace {

// CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null, so that is the value the
// destructor must skip.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE)
      CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The words of the C runtime for the usual causes, as elsewhere.
std::string Reason(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return std::strerror(EACCES);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "not enough memory";
    default:
      return "Windows error " + std::to_string(code);
  }
}

}  // namespace

WholeFile ReadWholeFile(const char* path, std::size_t limit) {
  const std::wstring name = Wide(path);
  // Asked before opening, because CreateFileW refuses a directory with a plain "access denied",
  // which would hide the real reason.
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return WholeFile::Failed(WholeFile::Status::kCannotOpen, "it is a directory");
  // Sharing for writing lets the file open while another program has it open to write; without it
  // that would be a sharing violation.
  const Handle file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    // Read before any other call can replace the thread's last error.
    const DWORD error = GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return WholeFile::Failed(missing ? WholeFile::Status::kMissing : WholeFile::Status::kCannotOpen,
                             Reason(error));
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK)
    return WholeFile::Failed(WholeFile::Status::kCannotOpen, "it is not a regular file");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size))
    return WholeFile::Failed(WholeFile::Status::kCannotOpen, Reason(GetLastError()));

  WholeFile result;
  const auto total = std::min(static_cast<std::size_t>(size.QuadPart), limit);
  try {
    result.bytes.resize(total);
  } catch (const std::bad_alloc&) {
    return WholeFile::Failed(WholeFile::Status::kCannotRead, "not enough memory");
  }
  std::size_t done = 0;
  while (done < total) {
    // ReadFile counts in 32 bits, so one call asks for at most 1 GiB: 2.5 GiB takes at least three
    // calls.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(total - done, 1u << 30));
    DWORD read = 0;
    if (!ReadFile(file.get(), result.bytes.data() + done, want, &read, nullptr))
      return WholeFile::Failed(WholeFile::Status::kCannotRead, Reason(GetLastError()));
    // Success with zero bytes means the end of the file came before `total`.
    if (read == 0)
      return WholeFile::Failed(WholeFile::Status::kCannotRead,
                               "the file became shorter while it was read");
    done += read;
  }
  result.status = WholeFile::Status::kOk;
  return result;
}
