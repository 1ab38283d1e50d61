#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// KMZ files: zip archives whose first ".kml" entry at the top level
// (normally "doc.kml") is the document; images and other entries are not
// read.

// The most bytes an entry of an archive of `archiveSize` bytes may inflate
// to: 200 times the archive, at least 16 MiB, below 4 GiB.
std::uint64_t InflatedSizeBound(std::uint64_t archiveSize);

// Whether `bytes` start with a zip local-file header.
bool LooksLikeZip(std::string_view bytes);

struct KmzDocument {
  bool ok = false;
  std::string entry;  // the name of the entry read
  std::string text;   // its bytes, with ok
  std::string why;    // what went wrong, without ok
};

// Reads the document out of the archive held in `bytes`.
KmzDocument ReadKmzDocument(std::string_view bytes);
