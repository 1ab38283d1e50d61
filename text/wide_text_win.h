#pragma once

// Windows only: a UTF-8 text (a file name, a command line) as the UTF-16
// that the system's wide functions take.

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

inline std::wstring Wide(std::string_view utf8) {
  if (utf8.empty())
    return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}
