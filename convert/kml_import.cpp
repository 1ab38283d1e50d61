#include <cstdio>
#include <deque>
#include <optional>
#include <string>

#include "convert/conversions.h"
#include "convert/gpx_walk.h"
#include "convert/kml_pois.h"
#include "convert/kml_text.h"
#include "convert/kml_walk.h"
#include "convert/kmz_links.h"
#include "convert/poi_store.h"
#include "convert/standard_streams.h"
#include "convert/text_position.h"
#include "convert/whole_file.h"
#include "text/text_position.h"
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
  // The documents that network links inside an archive stand for, kept as
  // long as the POIs' texts.
  std::optional<KmzLinks> links;
  if (!text.archive.empty()) {
    links.emplace(std::move(text.archive), text.file, text.entry);
    if (!links->Open())
      return 0;
  }
  {
    // The texts of a GPX document are decoded beside it, so that the
    // line:column of a waypoint in a message is where it stands in the file.
    XmlDocument document;
    const bool gpx = RootIsGpx(text.bytes);
    // Its line ends are normalised here, in the text the POIs' views point
    // into, and not in a copy of the document's.
    if (gpx)
      text.bytes.erase(NormalizeLineEnds(text.bytes.data(), text.bytes.size()));
    if ((gpx ? document.Parse(text.bytes) : document.ParseInPlace(text.bytes)) == 0) {
      std::printf("Parser error: %s\n", document.error());
      std::fprintf(stderr, "igoconv: %s:%s: %s\n", text.label.c_str(),
                   TextPosition(text.bytes, document.errorOffset()).c_str(), document.error());
      return 0;
    }
    if (const auto stray = document.strayTextPosition())
      std::fprintf(stderr,
                   "igoconv: warning: %s:%s: text after the end of the root element, ignored\n",
                   text.label.c_str(), stray->c_str());
    const XmlNode& root = *document.root();
    if (root.LocalName() == "gpx") {
      if (ImportGpxDocument(root, text.bytes, text.label, text.file, groups, pois) == 0)
        return 0;
    } else if (ImportKmlDocument(root, groups, pois, text.file, links ? &*links : nullptr) == 0) {
      return 0;
    }
    document.ReleaseDecodedTexts(decodedTexts);
    if (links)
      links->ReleaseTrees();
  }  // the tree is no longer needed
  return UpdatePoiTables(database, groups, pois);
}

int EncodeFromKml(PoiDatabase& database, PtrList<PoiGroup>& groups) {
  return EncodePois(database, groups, std::nullopt);
}
