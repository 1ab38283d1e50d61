#pragma once

#include <string>

// The text of a KML file held whole, as the parser takes it: converted to
// UTF-8.
struct KmlText {
  std::string bytes;
  std::string file;   // the name of the file read
  std::string label;  // the name messages give it: the file, and the archive entry
};

// Converts the bytes of a document (not an archive) to UTF-8 when its
// encoding asks for it. Returns 1; or 0 with `why` set.
int ConvertDocumentToUtf8(std::string& bytes, std::string& why);
