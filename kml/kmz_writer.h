#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// KMZ: `kml` as the entry "doc.kml" (deflated) of a zip archive written to
// `out`. Returns false with `why` set when the archive cannot be made.
bool WriteKmzArchive(std::FILE* out, std::string_view kml, std::string& why);
