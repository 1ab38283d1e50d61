#pragma once

#include <string>
#include <string_view>

// The texts of the messages about a file that more than one part of the
// program gives: `file` is the file as messages name it, `why` the reason
// the system or the library gave.

inline std::string CannotOpen(std::string_view file, std::string_view why) {
  return "cannot open " + std::string(file) + ": " + std::string(why);
}

inline std::string CannotRead(std::string_view file, std::string_view why) {
  return "cannot read " + std::string(file) + ": " + std::string(why);
}

inline std::string CannotWrite(std::string_view file, std::string_view why) {
  return "cannot write " + std::string(file) + ": " + std::string(why);
}
