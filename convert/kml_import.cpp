#include <cstdio>
#include <deque>
#include <string>

#include "convert/conversions.h"
#include "convert/kml_pois.h"
#include "convert/kml_text.h"
#include "convert/kml_walk.h"
#include "convert/poi_store.h"
#include "convert/whole_file.h"
#include "text/text_position.h"
#include "text/xml_document.h"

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
  // The POIs' texts are views into the text, decoded in place, or into the
  // texts the document had to decode beside it (inside mixed content), which
  // are kept after the tree is freed.
  KmlPois pois;
  std::deque<std::string> decodedTexts;
  {
    XmlDocument document;
    if (document.ParseInPlace(text.bytes) == 0) {
      std::printf("Parser error: %s\n", document.error());
      std::fprintf(stderr, "igoconv: %s:%s: %s\n", text.label.c_str(),
                   TextPosition(text.bytes, document.errorOffset()).c_str(), document.error());
      return 0;
    }
    if (const auto stray = document.strayTextPosition())
      std::fprintf(stderr,
                   "igoconv: warning: %s:%s: text after the end of the root element, ignored\n",
                   text.label.c_str(), stray->c_str());
    if (ImportKmlDocument(*document.root(), groups, pois) == 0)
      return 0;
    document.ReleaseDecodedTexts(decodedTexts);
  }  // the tree is no longer needed
  return ReplacePoiTables(database, groups, pois);
}
