#pragma once

#include <string>

// The text of a KML file as the parser takes it: the document out of a KMZ
// archive, converted to UTF-8.
struct KmlText {
  std::string bytes;
  std::string file;   // the name of the file read
  std::string label;  // the name messages give it: the file, and the archive entry
  // For a KMZ archive: the name of the entry read from it.
  std::string entry;
};

// Turns the bytes of the file named `text.label` into that text. Returns 1;
// or 0 with `why` set when the archive or the encoding cannot be read.
int PrepareKmlText(KmlText& text, std::string& why);

// Converts the text of a document (not an archive) to UTF-8 when its
// encoding asks for it. Returns 1; or 0 with `why` set.
int ConvertKmlText(KmlText& text, std::string& why);
// The same for the bytes of one document.
int ConvertDocumentToUtf8(std::string& bytes, std::string& why);
