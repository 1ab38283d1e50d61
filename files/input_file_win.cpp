/*
 * Opens a disk file for reading, notes its size and last write time, and hands out its bytes piece
 * by piece. Open tells a missing file from one that cannot be opened and puts the reason in `why`;
 * Read needs an Open that returned kOk. The handle stays in handle_ until Close, which the next
 * Open and the destructor both call.
 */
#include "files/whole_file.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/wide_text_win.h"

// Windows: the file is opened by its UTF-16 name; anything but a disk file
// (a directory, a device, a pipe) is refused before it is read.

namespace {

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

InputFile::~InputFile() {
  Close();
}

void InputFile::Close() {
  // -1 is also the value of INVALID_HANDLE_VALUE; it stands for no open file, so a second Close
  // does nothing.
  if (handle_ != -1)
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

WholeFile::Status InputFile::Open(const char* path, std::string& why) {
  Close();
  const std::wstring name = Wide(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  // CreateFileW would refuse a directory with a mere access error; caught here, it gets a clearer
  // reason.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    why = "it is a directory";
    return WholeFile::Status::kCannotOpen;
  }
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    why = Reason(error);
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? WholeFile::Status::kMissing
               : WholeFile::Status::kCannotOpen;
  }
  // Kept before the checks below, so that Close still finds the handle after a refusal.
  handle_ = reinterpret_cast<std::intptr_t>(file);
  if (GetFileType(file) != FILE_TYPE_DISK) {
    why = "it is not a regular file";
    return WholeFile::Status::kCannotOpen;
  }
  LARGE_INTEGER size{};
  FILETIME written{};
  if (!GetFileSizeEx(file, &size) || !GetFileTime(file, nullptr, nullptr, &written)) {
    why = Reason(GetLastError());
    return WholeFile::Status::kCannotOpen;
  }
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  stamp_ = static_cast<std::int64_t>((std::uint64_t{written.dwHighDateTime} << 32) |
                                     written.dwLowDateTime);
  return WholeFile::Status::kOk;
}

std::ptrdiff_t InputFile::Read(std::span<char> out, std::string& why) {
  // ReadFile counts in 32 bits: a span of 4 GiB would be cut to 0 and look like the end of the
  // file, so one call asks for at most 1 GiB.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
  DWORD read = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), out.data(), want, &read, nullptr)) {
    why = Reason(GetLastError());
    return -1;
  }
  return static_cast<std::ptrdiff_t>(read);
}
