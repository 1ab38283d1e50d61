/*
 * Decides how an archive entry is read and hands out a fresh source for each reading. Prepare
 * looks at the head: text taken as UTF-8 is later inflated anew by each Open, anything else is
 * read whole, converted and kept. Open shares its stream with the source it returns, so that
 * RestWithinBound can go on where the parser stopped.
 */
#include "kml/kmz_entry_document.h"

#include <span>
#include <utility>

#include "kml/kml_text.h"
#include "pois/import_messages.h"
#include "xml/xml_encoding.h"
#include "xml/xml_sources.h"

namespace {

// The first bytes of an entry, which tell how it is read.
constexpr std::size_t kHeadBytes = 64 * 1024;

}  // namespace

KmzEntryDocument::KmzEntryDocument(KmzArchive& archive, std::uint64_t index, std::string file,
                                   Messages& messages)
    : archive_(archive), index_(index), file_(std::move(file)), messages_(messages) {}

bool KmzEntryDocument::Prepare(const std::string& label) {
  // The first bytes tell whether the document is taken as it stands.
  KmzEntryStream entry(archive_, index_);
  std::string why;
  std::string bytes(kHeadBytes, '\0');
  std::size_t size = 0;
  bool headRead = entry.Open(why);
  // A read may give fewer bytes than asked for, so it is repeated until the head is full or the
  // entry ends.
  while (headRead && size < bytes.size()) {
    const std::ptrdiff_t read = entry.Read(std::span(bytes).subspan(size), why);
    headRead = read >= 0;
    if (read <= 0)
      break;
    size += static_cast<std::size_t>(read);
  }
  if (!headRead) {
    SayRefused(messages_, file_, why);
    return false;
  }
  bytes.resize(size);
  if (TakenAsUtf8(bytes))
    return true;
  // Held whole, converted.
  if (!archive_.Read(index_, bytes, why)) {
    SayRefused(messages_, file_, why);
    return false;
  }
  if (!ConvertDocumentToUtf8(bytes, why)) {
    SayRefused(messages_, label, why);
    return false;
  }
  converted_ = std::move(bytes);
  return true;
}

std::optional<XmlStreamReader::Source> KmzEntryDocument::Open() {
  if (converted_)
    return TextSource(*converted_);
  // Dropped first, so that RestWithinBound finds no older reading if this one fails to open.
  reading_.reset();
  auto entry = std::make_shared<KmzEntryStream>(archive_, index_);
  if (std::string why; !entry->Open(why)) {
    SayRefused(messages_, file_, why);
    return std::nullopt;
  }
  reading_ = entry;
  return ChunkSource(std::move(entry), std::string(), file_, messages_);
}

bool KmzEntryDocument::RestWithinBound() {
  // Converted text was inflated whole, and so counted, in Prepare.
  if (!reading_)
    return true;
  std::string chunk(kHeadBytes, '\0');
  std::string why;
  std::ptrdiff_t read = 0;
  // The bytes are thrown away; Read does the counting.
  while ((read = reading_->Read(chunk, why)) > 0) {
  }
  if (read == 0)
    return true;
  SayRefused(messages_, file_, why);
  return false;
}
