#pragma once

#include <string>

// The text of a document held whole for an import, as the parser takes it:
// converted to UTF-8.
struct DocumentText {
  std::string bytes;
  std::string file;   // the name of the file read
  std::string label;  // the name messages give it: the file, and the archive entry
};
