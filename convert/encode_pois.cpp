#include <memory>
#include <optional>
#include <span>
#include <string>

#include "convert/conversions.h"
#include "files/spooled_input.h"
#include "files/standard_streams.h"
#include "files/whole_file.h"
#include "gpx/gpx_import.h"
#include "kml/kml_import.h"
#include "kml/kmz_archive.h"
#include "pois/import_messages.h"
#include "pois/import_pois.h"
#include "pois/poi_store.h"
#include "text/file_messages.h"
#include "xml/xml_errors.h"

namespace {

constexpr const char* kKmlFile = "igo.kml";
constexpr const char* kKmzFile = "igo.kmz";

ImportStatus SayCannotOpen(const std::string& file, const std::string& why, Messages& messages) {
  messages.Notice("Unable to open " + file);
  messages.Error(CannotOpen(file, why));
  return ImportStatus::kFailed;
}

// Reads up to `out.size()` bytes, fewer only at the end of the file; -1 when
// reading failed.
std::ptrdiff_t ReadFully(InputFile& input, std::span<char> out, std::string& why) {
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

// Reads the file `path`, named `file` in messages, open as `input`: a zip
// archive as KMZ, a document whose root element is "gpx" as GPX waypoints,
// any other as KML.
ImportStatus ImportFile(const std::string& path, const std::string& file,
                        std::shared_ptr<InputFile> input, PtrList<PoiGroup>& groups,
                        DocumentPois& pois, Messages& messages) {
  KmlInput read{path, file, std::move(input), std::string(kKmlHeadBytes, '\0')};
  std::string why;
  const std::ptrdiff_t headSize = ReadFully(*read.input, read.head, why);
  if (headSize < 0)
    return SayCannotRead(messages, file, why);
  read.head.resize(static_cast<std::size_t>(headSize));
  const GpxImport gpx = [&](DocumentText& text) {
    return ImportGpxText(text, groups, pois, messages);
  };
  if (LooksLikeZip(read.head))
    return ImportKmzFile(std::move(read), groups, pois, messages, gpx);
  return ImportKmlFile(std::move(read), groups, pois, messages, gpx);
}

// Reads `input`, or without it igo.kml, or igo.kmz when there is no igo.kml,
// and walks its document. Fails after the messages when there is nothing to
// import.
ImportStatus ImportPoiFile(const std::optional<NamedFile>& input, PtrList<PoiGroup>& groups,
                           DocumentPois& pois, Messages& messages) {
  if (input && input->IsStandardStream()) {
    // Standard input can be read only once: it is copied to a temporary
    // file as it comes, up to the document limit, and read from there.
    SpooledInput spooled;
    switch (spooled.Spool(DocumentLimit())) {
      case SpooledInput::Status::kOk:
        break;
      case SpooledInput::Status::kCannotRead:
        return SayCannotRead(messages, input->name, spooled.why());
      case SpooledInput::Status::kTooLarge:
        return SayParserError(
            messages, xmlerror::kTooLarge,
            input->name + ": " + xmlerror::kTooLarge + "; the database is left as it was");
    }
    auto file = std::make_shared<InputFile>();
    std::string why;
    if (file->Open(spooled.path().c_str(), why) != WholeFile::Status::kOk)
      return SayCannotRead(messages, input->name, why);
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
      return SayCannotOpen(name, why + " (nor is there an " + kKmzFile + ")", messages);
    path = name = kKmzFile;
    why = std::move(kmzWhy);
  }
  if (status != WholeFile::Status::kOk)
    return SayCannotOpen(name, why, messages);
  return ImportFile(path, name, std::move(file), groups, pois, messages);
}

}  // namespace

int EncodePois(PoiDatabase& database, PtrList<PoiGroup>& groups,
               const std::optional<NamedFile>& input, Messages& messages,
               const ImportOptions& options) {
  DocumentPois pois;
  if (ImportPoiFile(input, groups, pois, messages) == ImportStatus::kFailed)
    return 0;
  return UpdatePoiTables(database, groups, pois, options, messages) == ImportStatus::kOk ? 1 : 0;
}

int EncodeFromKml(PoiDatabase& database, PtrList<PoiGroup>& groups, Messages& messages) {
  return EncodePois(database, groups, std::nullopt, messages);
}
