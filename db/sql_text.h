#pragma once

#include <cstdio>
#include <string>

// printf-style composition of a statement text. Only the program's own table
// names and integers are ever written into a text; blobs are bound.
template <typename... Args>
std::string SqlText(const char* format, Args... args) {
  const int length = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}
