#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "convert/conversions.h"
#include "files/spooled_input.h"
#include "files/standard_streams.h"
#include "files/whole_file.h"
#include "gpx/gpx_walk.h"
#include "kml/kml_stream_walk.h"
#include "kml/kml_text.h"
#include "kml/kml_walk.h"
#include "kml/kmz_archive.h"
#include "kml/kmz_entry_document.h"
#include "kml/kmz_links.h"
#include "pois/import_pois.h"
#include "pois/poi_store.h"
#include "text/text_position.h"
#include "xml/xml_document.h"
#include "xml/xml_encoding.h"
#include "xml/xml_errors.h"
#include "xml/xml_sources.h"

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

// The first bytes of a file, which tell how it is read.
constexpr std::size_t kHeadBytes = 64 * 1024;

int CannotRead(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "igoconv: cannot read %s: %s\n", file.c_str(), why.c_str());
  return 0;
}

// Reads up to `out.size()` bytes, fewer only at the end of the file; -1 when
// reading failed.
template <typename Reader>
std::ptrdiff_t ReadFully(Reader& input, std::span<char> out, std::string& why) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::ptrdiff_t read = input.Read(out.subspan(done), why);
    if (read < 0)
      return -1;
    if (read == 0)
      break;
    done += static_cast<std::size_t>(read);
  }
  return static_cast<std::ptrdiff_t>(done);
}

// Appends the rest of what `reader` reads to `bytes`; false after a failure.
template <typename Reader>
bool ReadRest(Reader& reader, std::string& bytes, std::string& why) {
  std::string chunk(kHeadBytes, '\0');
  while (true) {
    const std::ptrdiff_t read = reader.Read(chunk, why);
    if (read < 0)
      return false;
    if (read == 0)
      return true;
    bytes.append(chunk.data(), static_cast<std::size_t>(read));
  }
}

// Walks the text held whole in memory from its tree: a GPX document, a KML
// document that the stream leaves to the tree (see ImportKmlStream), with
// the network links of an archive's document followed through `links`.
int ImportTree(KmlText& text, PtrList<PoiGroup>& groups, KmlPois& pois, KmzLinks* links = nullptr) {
  // The texts of a GPX document are decoded beside it, so that the
  // line:column of a waypoint in a message is where it stands in the file.
  XmlDocument document;
  const bool gpx = RootIsGpx(text.bytes);
  // Its line ends are normalised in the text itself, which the places of
  // waypoints in messages are counted in, rather than in a copy.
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
  if (root.LocalName() == "gpx")
    return ImportGpxDocument(root, text.bytes, text.label, text.file, groups, pois);
  return ImportKmlDocument(root, groups, pois, text.file, links);
}

// Walks the text held whole in memory (in UTF-8): a KML document as a
// stream, unless the stream leaves it to the tree.
int ImportText(KmlText& text, PtrList<PoiGroup>& groups, KmlPois& pois, KmzLinks* links = nullptr) {
  const KmlOpener open = [&text]() -> std::optional<XmlStreamReader::Source> {
    return TextSource(text.bytes);
  };
  const int streamed = ImportKmlStream(open, text.label, text.file, groups, pois, links);
  if (streamed != kImportFromTree)
    return streamed;
  return ImportTree(text, groups, pois, links);
}

// Converts the document of a file held whole, then walks it.
int ImportWhole(KmlText& text, PtrList<PoiGroup>& groups, KmlPois& pois) {
  if (std::string why; ConvertDocumentToUtf8(text.bytes, why) == 0)
    return Refused(text.label, why);
  return ImportText(text, groups, pois);
}

// A KMZ archive, held in memory: its document is read as it inflates, twice,
// unless it is to be converted from another encoding or walked from its
// tree; then it is held whole. The documents its network links name are read
// as they inflate, and the bound on what the archive inflates to holds for
// all of them together.
int ImportKmz(const std::string& bytes, const std::string& file, PtrList<PoiGroup>& groups,
              KmlPois& pois, Messages& messages) {
  KmzArchive archive;
  std::string why;
  if (!archive.Open(bytes, why))
    return Refused(file, why);
  const std::optional<std::uint64_t> index = archive.FirstTopLevelKml();
  if (!index)
    return Refused(file, "the zip archive holds no .kml file at its top level");
  KmzLinks links(archive, file, archive.Name(*index), messages);
  KmlText text;
  text.file = file;
  text.label = file + "/" + links.firstEntry();
  KmzEntryDocument document(archive, *index, file, messages);
  if (!document.Prepare(text.label))
    return 0;
  if (std::optional<std::string>& converted = document.converted()) {
    text.bytes = std::move(*converted);
    return ImportText(text, groups, pois, &links);
  }
  // A document that is not well formed is refused only once the rest of the
  // entry is known to inflate within the bound: a zip bomb is said to be one.
  const int streamed =
      ImportKmlStream([&document] { return document.Open(); }, text.label, file, groups, pois,
                      &links, false, [&document] { return document.RestWithinBound(); });
  if (streamed != kImportFromTree)
    return streamed;
  // Walked from its tree: the entry is held whole.
  if (!archive.Read(*index, text.bytes, why))
    return Refused(file, why);
  return ImportTree(text, groups, pois, &links);
}

// Reads the file `path`, named `file` in messages: a UTF-8 document from
// the disk as the reader goes, twice, the second time from the file opened
// anew, which must not have changed; an archive, or text in another
// encoding, held in memory.
int ImportFile(const std::string& path, const std::string& file, std::shared_ptr<InputFile> input,
               PtrList<PoiGroup>& groups, KmlPois& pois, Messages& messages) {
  std::string head(kHeadBytes, '\0');
  std::string why;
  const std::ptrdiff_t headSize = ReadFully(*input, head, why);
  if (headSize < 0)
    return CannotRead(file, why);
  head.resize(static_cast<std::size_t>(headSize));

  const auto readWhole = [&](std::string& bytes) {
    bytes = std::move(head);
    bytes.reserve(static_cast<std::size_t>(input->size()));
    const bool read = ReadRest(*input, bytes, why);
    input.reset();
    return read;
  };
  if (LooksLikeZip(head)) {
    std::string bytes;
    if (!readWhole(bytes))
      return CannotRead(file, why);
    return ImportKmz(bytes, file, groups, pois, messages);
  }
  if (!TakenAsUtf8(head)) {
    KmlText text;
    text.file = file;
    text.label = file;
    if (!readWhole(text.bytes))
      return CannotRead(file, why);
    return ImportWhole(text, groups, pois);
  }

  const std::uint64_t size = input->size();
  const std::int64_t stamp = input->stamp();
  bool first = true;
  const KmlOpener open = [&]() -> std::optional<XmlStreamReader::Source> {
    if (first) {
      first = false;
      return ChunkSource(std::move(input), std::move(head), file, messages);
    }
    auto again = std::make_shared<InputFile>();
    std::string whyNot;
    if (again->Open(path.c_str(), whyNot) != WholeFile::Status::kOk || again->size() != size ||
        again->stamp() != stamp) {
      std::fprintf(stderr,
                   "igoconv: %s changed while it was read; the database is left as it was\n",
                   file.c_str());
      return std::nullopt;
    }
    return ChunkSource(std::move(again), std::string(), file, messages);
  };
  const int streamed = ImportKmlStream(open, file, file, groups, pois);
  if (streamed != kImportFromTree)
    return streamed;
  // Walked from its tree: the file is read a third time, whole.
  WholeFile read = ReadWholeFile(path.c_str());
  if (read.status != WholeFile::Status::kOk)
    return CannotRead(file, read.why);
  if (read.bytes.size() != size) {
    std::fprintf(stderr, "igoconv: %s changed while it was read; the database is left as it was\n",
                 file.c_str());
    return 0;
  }
  KmlText text;
  text.file = file;
  text.label = file;
  text.bytes = std::move(read.bytes);
  return ImportTree(text, groups, pois);
}

// Reads `input`, or without it igo.kml, or igo.kmz when there is no igo.kml,
// and walks its document. Returns 0 after the messages when there is
// nothing to import.
int ImportPoiFile(const std::optional<NamedFile>& input, PtrList<PoiGroup>& groups, KmlPois& pois,
                  Messages& messages) {
  if (input && input->IsStandardStream()) {
    // Standard input can be read only once: it is copied to a temporary
    // file as it comes, up to the document limit, and read from there.
    SpooledInput spooled;
    switch (spooled.Spool(DocumentLimit())) {
      case SpooledInput::Status::kOk:
        break;
      case SpooledInput::Status::kCannotRead:
        return CannotRead(input->name, spooled.why());
      case SpooledInput::Status::kTooLarge:
        std::printf("Parser error: %s\n", xmlerror::kTooLarge);
        std::fprintf(stderr, "igoconv: %s: %s; the database is left as it was\n",
                     input->name.c_str(), xmlerror::kTooLarge);
        return 0;
    }
    auto file = std::make_shared<InputFile>();
    std::string why;
    if (file->Open(spooled.path().c_str(), why) != WholeFile::Status::kOk)
      return CannotRead(input->name, why);
    return ImportFile(spooled.path(), input->name, std::move(file), groups, pois, messages);
  }
  auto file = std::make_shared<InputFile>();
  std::string path = input ? input->path : kKmlFile;
  std::string name = input ? input->name : kKmlFile;
  std::string why;
  WholeFile::Status status = file->Open(path.c_str(), why);
  if (!input && status == WholeFile::Status::kMissing) {
    std::string kmzWhy;
    status = file->Open(kKmzFile, kmzWhy);
    if (status == WholeFile::Status::kMissing)
      return CannotOpen(name, why + " (nor is there an " + kKmzFile + ")");
    path = name = kKmzFile;
    why = std::move(kmzWhy);
  }
  if (status != WholeFile::Status::kOk)
    return CannotOpen(name, why);
  return ImportFile(path, name, std::move(file), groups, pois, messages);
}

}  // namespace

int EncodePois(PoiDatabase& database, PtrList<PoiGroup>& groups,
               const std::optional<NamedFile>& input, Messages& messages,
               const ImportOptions& options) {
  KmlPois pois;
  if (ImportPoiFile(input, groups, pois, messages) == 0)
    return 0;
  return UpdatePoiTables(database, groups, pois, options);
}

int EncodeFromKml(PoiDatabase& database, PtrList<PoiGroup>& groups, Messages& messages) {
  return EncodePois(database, groups, std::nullopt, messages);
}
