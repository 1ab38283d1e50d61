#pragma once

#include <string>

// What stands at the name of an output file decides how it is written:
// - nothing, or a regular file the user may write: the file is written
//   through a temporary file that replaces it (see output_file.h);
// - a symbolic link: the file it points to (through every link of a chain)
//   is written so, and the link stays;
// - a FIFO or a character device: it is written directly, as standard
//   output is, with nothing to replace;
// - a file the user may not write (no write permission, or no write bit at
//   all, which even the administrator is not to override): refused, as an
//   editor refuses it, and left as it is.
struct OutputTarget {
  enum class Kind { kReplace, kDirect, kReadOnly, kFailed };
  Kind kind = Kind::kReplace;
  std::string path;  // what is replaced or opened
  std::string why;   // kFailed: the reason
};

OutputTarget ResolveOutputTarget(const std::string& path);
