#include "files/temporary_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "text/wide_text_win.h"

// Windows: the temporary file is "<target>.tmp-<process>-<n>" beside the
// target, written in text mode (every "\n" becomes CR LF), flushed to the
// disk and moved over the target with MoveFileExW. A console Ctrl+C or
// Ctrl+Break, or the console window closing, removes it.

namespace {

// The error number of the C runtime for a Windows error code, so that the
// messages read as they do elsewhere.
int ErrorNumber(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

int LastErrorNumber() {
  return ErrorNumber(GetLastError());
}

// The named temporary file that the console handler removes; one output
// file is written at a time.
wchar_t gPendingPath[MAX_PATH * 4];
volatile LONG gPendingArmed = 0;

BOOL WINAPI RemovePending(DWORD /*event*/) {
  if (InterlockedCompareExchange(&gPendingArmed, 0, 0) != 0)
    DeleteFileW(gPendingPath);  // our handle shares deletion: gone once it closes
  return FALSE;                 // the next handler, in the end the default, ends the program
}

bool Arm(const std::wstring& path) {
  static bool installed = false;
  if (path.size() >= sizeof gPendingPath / sizeof gPendingPath[0])
    return false;
  if (!installed)
    installed = SetConsoleCtrlHandler(RemovePending, TRUE) != 0;
  InterlockedExchange(&gPendingArmed, 0);
  path.copy(gPendingPath, path.size());
  gPendingPath[path.size()] = L'\0';
  InterlockedExchange(&gPendingArmed, 1);
  return true;
}

void Disarm() {
  InterlockedExchange(&gPendingArmed, 0);
}

HANDLE HandleOf(const TemporaryFile& file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor));
}

PublishObserver gObserver = nullptr;

void Observe(const char* done) {
  if (gObserver != nullptr)
    gObserver(done);
}

}  // namespace

void ObservePublishing(PublishObserver observer) {
  gObserver = observer;
}

void ForceNamedTemporaryFiles(bool /*force*/) {
  // Temporary files always have a name here.
}

int CreateTemporaryFile(const std::string& target, TemporaryFile& file, bool binary) {
  file = TemporaryFile{};
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string name;
  for (unsigned attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
    name = target + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
    // Shared deletion, so that the file can be moved over the target, or
    // removed, while it is still open.
    handle = CreateFileW(Wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_EXISTS || attempt == 100))
      return LastErrorNumber();
  }
  if (!Arm(Wide(name))) {
    CloseHandle(handle);
    DeleteFileW(Wide(name).c_str());
    return ENAMETOOLONG;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                         _O_WRONLY | (binary ? _O_BINARY : _O_TEXT));
  if (descriptor < 0) {
    CloseHandle(handle);
    DeleteFileW(Wide(name).c_str());
    Disarm();
    return EMFILE;
  }
  file.descriptor = descriptor;
  file.path = name;
  return 0;
}

int PublishTemporaryFile(TemporaryFile& file, const std::string& target, const char*& step) {
  step = "write";
  if (!FlushFileBuffers(HandleOf(file)))
    return LastErrorNumber();
  Observe("sync the file");
  step = "replace";
  // Written through: the move is on the disk when it returns.
  if (!MoveFileExW(Wide(file.path).c_str(), Wide(target).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return LastErrorNumber();
  Observe("rename");
  Disarm();
  file.path.clear();
  return 0;
}

int WriteErrorOf(const TemporaryFile& file) {
  const HANDLE handle = HandleOf(file);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size))
    return LastErrorNumber();
  OVERLAPPED at{};
  at.Offset = size.LowPart;
  at.OffsetHigh = static_cast<DWORD>(size.HighPart);
  const char byte = 0;
  DWORD written = 0;
  if (!WriteFile(handle, &byte, 1, &written, &at))
    return LastErrorNumber();
  return EIO;
}

void RemoveTemporaryFile(TemporaryFile& file) {
  if (!file.path.empty()) {
    DeleteFileW(Wide(file.path).c_str());
    Disarm();
    file.path.clear();
  }
  file.descriptor = -1;
}
