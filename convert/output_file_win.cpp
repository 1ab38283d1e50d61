/*
 * Writes through a temporary file next to the target and moves it over the target in Commit, with
 * a Win32 handle underneath a C stream. In Open, ownership passes from handle to descriptor to
 * stream, and a failure on the way closes whichever of them is current. Errors come from two
 * sources: Win32 codes go through Fail and SystemMessage, while C runtime failures in Commit are
 * worded from errno.
 */
#include "convert/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

// Windows: the temporary file is written in text mode, so every "\n" becomes
// CR LF, and MoveFileExW puts it in place of the target.

namespace {

// The first call only measures, the second converts. The length is passed explicitly, so no
// terminator is counted, and an empty string gives an empty result.
std::wstring Wide(const std::string& utf8) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

// The C runtime's text for the usual causes, the same words as elsewhere;
// the system's own text for the rest.
std::string SystemMessage(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return std::strerror(EACCES);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::strerror(ENOSPC);
    default:
      break;
  }
  char* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // the pointer, hence the cast; LocalFree releases it below.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message =
      length != 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(code);
  LocalFree(text);
  // System texts usually end in a period and a line break, which would break up the one-line
  // message.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' '))
    message.pop_back();
  return message;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
  Discard();
}

// errorNumber is a Windows error code (GetLastError).
void OutputFile::Fail(const std::string& what, int errorNumber) {
  error_ = "cannot " + what + " " + path_ + ": " + SystemMessage(static_cast<DWORD>(errorNumber));
}

void OutputFile::Discard() {
  // Closed first: the file was opened without sharing, so deleting it while it is open would fail.
  stream_.reset();
  if (!temporaryPath_.empty()) {
    DeleteFileW(Wide(temporaryPath_).c_str());
    temporaryPath_.clear();
  }
}

bool OutputFile::Open() {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string name;
  for (unsigned attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
    name = path_ + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
    handle = CreateFileW(Wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    // A name already taken leads to the next number, with at most 101 names tried (0 to 100);
    // another error ends the search at once.
    if (handle == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_EXISTS || attempt == 100)) {
      Fail("create", static_cast<int>(GetLastError()));
      return false;
    }
  }
  temporaryPath_ = name;
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_TEXT);
  if (descriptor < 0) {
    CloseHandle(handle);
    // _open_osfhandle reports through errno, not GetLastError, so a fixed Windows code is passed
    // to Fail.
    Fail("create", ERROR_TOO_MANY_OPEN_FILES);
    Discard();
    return false;
  }
  stream_.reset(_fdopen(descriptor, "wt"));
  if (!stream_) {
    // Closing the descriptor also closes the handle under it.
    _close(descriptor);
    Fail("create", ERROR_NOT_ENOUGH_MEMORY);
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
    const int code = errno;
    error_ = "cannot write " + path_ + ": " + std::strerror(code != 0 ? code : EIO);
    Discard();
    return false;
  }
  // fflush only gets the data as far as the system; this writes it to disk before the move.
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))))) {
    Fail("write", static_cast<int>(GetLastError()));
    Discard();
    return false;
  }
  // The unshared handle must be gone before the move, which would otherwise meet a sharing
  // violation.
  if (std::fclose(stream_.release()) != 0) {
    const int code = errno;
    error_ = "cannot write " + path_ + ": " + std::strerror(code != 0 ? code : EIO);
    Discard();
    return false;
  }
  if (!MoveFileExW(Wide(temporaryPath_).c_str(), Wide(path_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Fail("replace", static_cast<int>(GetLastError()));
    Discard();
    return false;
  }
  temporaryPath_.clear();
  return true;
}
