#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "convert/conversions.h"
#include "convert/kml_pois.h"
#include "convert/kml_text.h"
#include "convert/kml_walk.h"
#include "convert/kmz_archive.h"
#include "convert/poi_store.h"
#include "convert/whole_file.h"
#include "text/xml_encoding.h"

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

// The first bytes of a file, which tell how it is read.
constexpr std::size_t kHeadBytes = 64 * 1024;

int CannotRead(const char* file, const std::string& why) {
  std::fprintf(stderr, "igoconv: cannot read %s: %s\n", file, why.c_str());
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

// Opens igo.kml, or igo.kmz when there is no igo.kml; `file` names the one
// opened. Returns 0 after the messages when neither can be read.
int OpenKmlFile(InputFile& input, const char*& file) {
  file = kKmlFile;
  std::string why;
  WholeFile::Status status = input.Open(kKmlFile, why);
  if (status == WholeFile::Status::kMissing) {
    std::string kmzWhy;
    status = input.Open(kKmzFile, kmzWhy);
    if (status == WholeFile::Status::kMissing)
      return CannotOpen(kKmlFile, why + " (nor is there an " + kKmzFile + ")");
    file = kKmzFile;
    why = std::move(kmzWhy);
  }
  if (status != WholeFile::Status::kOk)
    return CannotOpen(file, why);
  return 1;
}

// A source of the text in memory.
XmlStreamReader::Source TextSource(const std::string& text) {
  return [&text, at = std::size_t{0}](std::span<char> out) mutable -> std::ptrdiff_t {
    const std::size_t size = std::min(out.size(), text.size() - at);
    std::memcpy(out.data(), text.data() + at, size);
    at += size;
    return static_cast<std::ptrdiff_t>(size);
  };
}

// A source of a document read piece by piece (from a file, or an archive
// entry as it inflates) from its start: the bytes already read, then the
// rest as it is read. A failure is said on standard error.
template <typename Reader>
XmlStreamReader::Source ChunkSource(std::shared_ptr<Reader> reader, std::string head,
                                    std::string label) {
  return [reader = std::move(reader), head = std::move(head), at = std::size_t{0},
          label = std::move(label)](std::span<char> out) mutable -> std::ptrdiff_t {
    if (at < head.size()) {
      const std::size_t size = std::min(out.size(), head.size() - at);
      std::memcpy(out.data(), head.data() + at, size);
      at += size;
      return static_cast<std::ptrdiff_t>(size);
    }
    std::string why;
    const std::ptrdiff_t read = reader->Read(out, why);
    if (read < 0)
      Refused(label, why);
    return read;
  };
}

// Appends the rest of what `reader` reads to `bytes`; false after a failure.
template <typename Reader>
bool ReadRest(Reader& reader, std::string& bytes, std::string& why) {
  char chunk[kHeadBytes];
  while (true) {
    const std::ptrdiff_t read = reader.Read(chunk, why);
    if (read < 0)
      return false;
    if (read == 0)
      return true;
    bytes.append(chunk, static_cast<std::size_t>(read));
  }
}

// Reads the document held whole in memory (converted to UTF-8).
int ImportText(const KmlText& text, PtrList<PoiGroup>& groups, KmlPois& pois) {
  const KmlOpener open = [&text]() -> std::optional<XmlStreamReader::Source> {
    return TextSource(text.bytes);
  };
  return ImportKmlStream(open, text.label, groups, pois);
}

// A KMZ archive, held in memory: its document is read as it inflates, twice,
// unless it is to be converted from another encoding.
int ImportKmz(std::string archive, const char* file, PtrList<PoiGroup>& groups, KmlPois& pois) {
  auto entry = std::make_shared<KmzEntryReader>();
  std::string why;
  if (!entry->Open(archive, why))
    return Refused(file, why);
  const std::string label = std::string(file) + "/" + entry->entry();
  std::string head(kHeadBytes, '\0');
  const std::ptrdiff_t headSize = ReadFully(*entry, head, why);
  if (headSize < 0)
    return Refused(file, why);
  head.resize(static_cast<std::size_t>(headSize));
  if (!TakenAsUtf8(head)) {
    KmlText text;
    text.label = label;
    text.bytes = std::move(head);
    if (!ReadRest(*entry, text.bytes, why))
      return Refused(file, why);
    entry.reset();
    if (ConvertKmlText(text, why) == 0)
      return Refused(text.label, why);
    return ImportText(text, groups, pois);
  }
  bool first = true;
  const KmlOpener open = [&]() -> std::optional<XmlStreamReader::Source> {
    if (first) {
      first = false;
      return ChunkSource(std::move(entry), std::move(head), file);
    }
    auto again = std::make_shared<KmzEntryReader>();
    std::string whyNot;
    if (!again->Open(archive, whyNot)) {
      Refused(file, whyNot);
      return std::nullopt;
    }
    return ChunkSource(std::move(again), std::string(), file);
  };
  return ImportKmlStream(open, label, groups, pois);
}

}  // namespace

int EncodeFromKml(PoiDatabase& database, PtrList<PoiGroup>& groups) {
  auto input = std::make_shared<InputFile>();
  const char* file = nullptr;
  if (OpenKmlFile(*input, file) == 0)
    return 0;
  std::string head(kHeadBytes, '\0');
  std::string why;
  const std::ptrdiff_t headSize = ReadFully(*input, head, why);
  if (headSize < 0)
    return CannotRead(file, why);
  head.resize(static_cast<std::size_t>(headSize));

  KmlPois pois;
  if (LooksLikeZip(head) || !TakenAsUtf8(head)) {
    // An archive, or text in another encoding: the file is held in memory.
    std::string bytes = std::move(head);
    bytes.reserve(static_cast<std::size_t>(input->size()));
    if (!ReadRest(*input, bytes, why))
      return CannotRead(file, why);
    input.reset();
    if (LooksLikeZip(bytes)) {
      if (ImportKmz(std::move(bytes), file, groups, pois) == 0)
        return 0;
    } else {
      KmlText text;
      text.label = file;
      text.bytes = std::move(bytes);
      if (ConvertKmlText(text, why) == 0)
        return Refused(text.label, why);
      if (ImportText(text, groups, pois) == 0)
        return 0;
    }
  } else {
    // UTF-8 text is read from the file as the reader goes, twice: the second
    // time from the file opened anew, which must not have changed.
    const std::uint64_t size = input->size();
    const std::int64_t stamp = input->stamp();
    bool first = true;
    const KmlOpener open = [&]() -> std::optional<XmlStreamReader::Source> {
      if (first) {
        first = false;
        return ChunkSource(std::move(input), std::move(head), file);
      }
      auto again = std::make_shared<InputFile>();
      std::string whyNot;
      if (again->Open(file, whyNot) != WholeFile::Status::kOk || again->size() != size ||
          again->stamp() != stamp) {
        std::fprintf(stderr,
                     "igoconv: %s changed while it was read; the database is left as it was\n",
                     file);
        return std::nullopt;
      }
      return ChunkSource(std::move(again), std::string(), file);
    };
    if (ImportKmlStream(open, file, groups, pois) == 0)
      return 0;
  }
  return ReplacePoiTables(database, groups, pois);
}
