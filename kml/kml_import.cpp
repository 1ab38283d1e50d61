#include "kml/kml_import.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "kml/kml_stream_walk.h"
#include "kml/kml_text.h"
#include "kml/kmz_archive.h"
#include "kml/kmz_entry_document.h"
#include "kml/kmz_links.h"
#include "pois/import_messages.h"
#include "xml/xml_encoding.h"
#include "xml/xml_sources.h"

namespace {

ImportStatus Status(KmlStreamResult result) {
  return result == KmlStreamResult::kOk ? ImportStatus::kOk : ImportStatus::kFailed;
}

// Reads the rest of the input after its head; false after a failure.
bool ReadWhole(KmlInput& input, std::string& bytes, std::string& why) {
  bytes = std::move(input.head);
  bytes.reserve(static_cast<std::size_t>(input.input->size()));
  std::string chunk(kKmlHeadBytes, '\0');
  bool read = true;
  while (true) {
    const std::ptrdiff_t size = input.input->Read(chunk, why);
    if (size <= 0) {
      read = size == 0;
      break;
    }
    bytes.append(chunk.data(), static_cast<std::size_t>(size));
  }
  input.input.reset();
  return read;
}

// Walks the text held whole in memory (in UTF-8) as a stream, with the
// network links of an archive's document followed through `links`.
ImportStatus ImportText(DocumentText& text, PtrList<PoiGroup>& groups, DocumentPois& pois,
                        Messages& messages, const GpxImport& gpx, KmzLinks* links = nullptr) {
  const KmlOpener open = [&text]() -> std::optional<XmlStreamReader::Source> {
    return TextSource(text.bytes);
  };
  const KmlStreamResult streamed =
      ImportKmlStream(open, text.label, text.file, groups, pois, messages, links);
  if (streamed == KmlStreamResult::kGpx)
    return gpx(text);
  return Status(streamed);
}

}  // namespace

ImportStatus ImportKmzFile(KmlInput input, PtrList<PoiGroup>& groups, DocumentPois& pois,
                           Messages& messages, const GpxImport& gpx) {
  const std::string& file = input.file;
  std::string bytes;
  std::string why;
  if (!ReadWhole(input, bytes, why))
    return SayCannotRead(messages, file, why);
  KmzArchive archive;
  if (!archive.Open(bytes, why))
    return SayRefused(messages, file, why);
  const std::optional<std::uint64_t> index = archive.FirstTopLevelKml();
  if (!index)
    return SayRefused(messages, file, "the zip archive holds no .kml file at its top level");
  KmzLinks links(archive, file, archive.Name(*index), messages);
  DocumentText text;
  text.file = file;
  text.label = file + "/" + links.firstEntry();
  KmzEntryDocument document(archive, *index, file, messages);
  if (!document.Prepare(text.label))
    return ImportStatus::kFailed;
  if (std::optional<std::string>& converted = document.converted()) {
    text.bytes = std::move(*converted);
    return ImportText(text, groups, pois, messages, gpx, &links);
  }
  // A document that is not well formed is refused only once the rest of the
  // entry is known to inflate within the bound: a zip bomb is said to be one.
  const KmlStreamResult streamed =
      ImportKmlStream([&document] { return document.Open(); }, text.label, file, groups, pois,
                      messages, &links, false, [&document] { return document.RestWithinBound(); });
  if (streamed != KmlStreamResult::kGpx)
    return Status(streamed);
  // GPX waypoints are walked from the tree of the entry held whole.
  if (!archive.Read(*index, text.bytes, why))
    return SayRefused(messages, file, why);
  return gpx(text);
}

ImportStatus ImportKmlFile(KmlInput input, PtrList<PoiGroup>& groups, DocumentPois& pois,
                           Messages& messages, const GpxImport& gpx) {
  const std::string file = input.file;
  if (!TakenAsUtf8(input.head)) {
    DocumentText text;
    text.file = file;
    text.label = file;
    std::string why;
    if (!ReadWhole(input, text.bytes, why))
      return SayCannotRead(messages, file, why);
    if (!ConvertDocumentToUtf8(text.bytes, why))
      return SayRefused(messages, text.label, why);
    return ImportText(text, groups, pois, messages, gpx);
  }

  const std::string& path = input.path;
  const std::uint64_t size = input.input->size();
  const std::int64_t stamp = input.input->stamp();
  bool first = true;
  const KmlOpener open = [&]() -> std::optional<XmlStreamReader::Source> {
    if (first) {
      first = false;
      return ChunkSource(std::move(input.input), std::move(input.head), file, messages);
    }
    auto again = std::make_shared<InputFile>();
    std::string whyNot;
    if (again->Open(path.c_str(), whyNot) != WholeFile::Status::kOk || again->size() != size ||
        again->stamp() != stamp) {
      SayChangedWhileRead(messages, file);
      return std::nullopt;
    }
    return ChunkSource(std::move(again), std::string(), file, messages);
  };
  const KmlStreamResult streamed = ImportKmlStream(open, file, file, groups, pois, messages);
  if (streamed != KmlStreamResult::kGpx)
    return Status(streamed);
  // GPX waypoints are walked from the tree: the file is read a third time,
  // whole.
  WholeFile read = ReadWholeFile(path.c_str());
  if (read.status != WholeFile::Status::kOk)
    return SayCannotRead(messages, file, read.why);
  if (read.bytes.size() != size)
    return SayChangedWhileRead(messages, file);
  DocumentText text;
  text.file = file;
  text.label = file;
  text.bytes = std::move(read.bytes);
  return gpx(text);
}
