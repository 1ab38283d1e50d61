#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "convert/conversions.h"
#include "convert/kml_pois.h"
#include "convert/kml_text.h"
#include "convert/kml_walk.h"
#include "convert/poi_store.h"
#include "convert/standard_streams.h"
#include "convert/whole_file.h"
#include "text/xml_document.h"

namespace {

constexpr const char* kKmlFile = "igo.kml";
constexpr const char* kKmzFile = "igo.kmz";

int CannotOpen(const std::string& file, const std::string& why) {
  std::printf("Unable to open %s", file.c_str());
  std::fprintf(stderr, "igoconv: cannot open %s: %s\n", file.c_str(), why.c_str());
  return 0;
}

int Refused(const std::string& label, const std::string& why) {
  std::fprintf(stderr, "igoconv: %s: %s\n", label.c_str(), why.c_str());
  return 0;
}

// Reads `input`, or without it igo.kml, or igo.kmz when there is no igo.kml;
// takes the document out of a zip archive and converts it to UTF-8. Returns 0
// after the messages when there is nothing to parse.
int ReadKmlText(const std::optional<NamedFile>& input, KmlText& text) {
  std::string file;
  WholeFile read;
  if (input) {
    file = input->name;
    read = input->IsStandardStream() ? ReadStandardInput() : ReadWholeFile(input->path.c_str());
  } else {
    file = kKmlFile;
    read = ReadWholeFile(kKmlFile);
    if (read.status == WholeFile::Status::kMissing) {
      WholeFile kmz = ReadWholeFile(kKmzFile);
      if (kmz.status == WholeFile::Status::kMissing)
        return CannotOpen(file, read.why + " (nor is there an " + kKmzFile + ")");
      file = kKmzFile;
      read = std::move(kmz);
    }
  }
  switch (read.status) {
    case WholeFile::Status::kOk:
      break;
    case WholeFile::Status::kMissing:
    case WholeFile::Status::kCannotOpen:
      return CannotOpen(file, read.why);
    case WholeFile::Status::kCannotRead:
      std::fprintf(stderr, "igoconv: cannot read %s: %s\n", file.c_str(), read.why.c_str());
      return 0;
  }

  text.file = file;
  text.label = file;
  text.bytes = std::move(read.bytes);
  if (std::string why; PrepareKmlText(text, why) == 0)
    return Refused(text.label, why);
  return 1;
}

// Line and column (both from 1, the column in characters) of a byte offset.
std::string Position(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

}  // namespace

int EncodePois(PoiDatabase& database, PtrList<PoiGroup>& groups,
               const std::optional<NamedFile>& input) {
  KmlText text;
  if (ReadKmlText(input, text) == 0)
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
                   Position(text.bytes, document.errorOffset()).c_str(), document.error());
      return 0;
    }
    if (ImportKmlDocument(*document.root(), groups, pois, text.file) == 0)
      return 0;
    document.ReleaseDecodedTexts(decodedTexts);
  }  // the tree is no longer needed
  return ReplacePoiTables(database, groups, pois);
}

int EncodeFromKml(PoiDatabase& database, PtrList<PoiGroup>& groups) {
  return EncodePois(database, groups, std::nullopt);
}
