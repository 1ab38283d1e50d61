#pragma once

#include <filesystem>
#include <string>

// A UTF-8 file name as the file system takes it on every system (a narrow
// name would go through the ANSI code page on Windows).
inline std::filesystem::path Utf8Path(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}
