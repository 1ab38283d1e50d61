#pragma once

#include <string>
#include <string_view>

// KMZ files: zip archives whose first ".kml" entry at the top level
// (normally "doc.kml") is the document; images and other entries are not
// read.

// Whether `bytes` start like a zip archive: with a local-file header, or
// with the end-of-central-directory record of an empty archive.
bool LooksLikeZip(std::string_view bytes);

struct KmzDocument {
  bool ok = false;
  std::string entry;  // the name of the entry read
  std::string text;   // its bytes, with ok
  std::string why;    // what went wrong, without ok
};

// Reads the document out of the archive held in `bytes`.
KmzDocument ReadKmzDocument(std::string_view bytes);
