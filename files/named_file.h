#pragma once

#include <string>

// A file a conversion reads or writes: `path` is what is opened (UTF-8),
// "-" for standard input or output; `name` is what messages call it.
struct NamedFile {
  std::string path;
  std::string name;

  bool IsStandardStream() const { return path == "-"; }
};

// The formats of the POI files.
enum class PoiFormat { kKml, kKmz, kGpx };
