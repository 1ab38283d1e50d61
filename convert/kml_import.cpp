#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "convert/conversions.h"
#include "convert/kml_pois.h"
#include "convert/kml_text.h"
#include "convert/kml_walk.h"
#include "convert/poi_store.h"
#include "convert/whole_file.h"

namespace {

constexpr const char* kKmlFile = "igo.kml";
constexpr const char* kKmzFile = "igo.kmz";

int CannotOpen(const char* file, const std::string& why) {
  std::printf("Unable to open %s", kKmlFile);
  std::fprintf(stderr, "igoconv: cannot open %s: %s\n", file, why.c_str());
  return 0;
}

int Refused(const std::string& label, const std::string& why) {
  std::fprintf(stderr, "igoconv: %s: %s\n", label.c_str(), why.c_str());
  return 0;
}

// Reads igo.kml, or igo.kmz when there is no igo.kml; takes the document out
// of a zip archive and converts it to UTF-8. Returns 0 after the messages
// when there is nothing to parse.
int ReadKmlText(KmlText& text) {
  const char* file = kKmlFile;
  WholeFile read = ReadWholeFile(kKmlFile);
  if (read.status == WholeFile::Status::kMissing) {
    WholeFile kmz = ReadWholeFile(kKmzFile);
    if (kmz.status == WholeFile::Status::kMissing)
      return CannotOpen(kKmlFile, read.why + " (nor is there an " + kKmzFile + ")");
    file = kKmzFile;
    read = std::move(kmz);
  }
  switch (read.status) {
    case WholeFile::Status::kOk:
      break;
    case WholeFile::Status::kMissing:
    case WholeFile::Status::kCannotOpen:
      return CannotOpen(file, read.why);
    case WholeFile::Status::kCannotRead:
      std::fprintf(stderr, "igoconv: cannot read %s: %s\n", file, read.why.c_str());
      return 0;
  }

  text.label = file;
  text.bytes = std::move(read.bytes);
  if (std::string why; PrepareKmlText(text, why) == 0)
    return Refused(text.label, why);
  return 1;
}

}  // namespace

int EncodeFromKml(PoiDatabase& database, PtrList<PoiGroup>& groups) {
  KmlText text;
  if (ReadKmlText(text) == 0)
    return 0;
  // The document is read twice from the text, which the POIs do not refer
  // to: they keep copies of their texts.
  const KmlOpener open = [&text]() -> std::optional<XmlStreamReader::Source> {
    return XmlStreamReader::Source(
        [&text, at = std::size_t{0}](std::span<char> out) mutable -> std::ptrdiff_t {
          const std::size_t size = std::min(out.size(), text.bytes.size() - at);
          std::memcpy(out.data(), text.bytes.data() + at, size);
          at += size;
          return static_cast<std::ptrdiff_t>(size);
        });
  };
  KmlPois pois;
  if (ImportKmlStream(open, text.label, groups, pois) == 0)
    return 0;
  return ReplacePoiTables(database, groups, pois);
}
