#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kml/kmz_archive.h"
#include "text/messages.h"
#include "xml/xml_stream_reader.h"

// A document of a KMZ archive (its document, or one a network link names),
// read as a stream from its start each time it is opened: as the entry
// inflates, or, when it is in another encoding, from its text converted to
// UTF-8 and held. Messages, through `messages`, name the archive file `file`.
class KmzEntryDocument {
 public:
  // A reading that fails as the entry inflates says why through `messages`.
  KmzEntryDocument(KmzArchive& archive, std::uint64_t index, std::string file, Messages& messages);
  KmzEntryDocument(const KmzEntryDocument&) = delete;
  KmzEntryDocument& operator=(const KmzEntryDocument&) = delete;

  // Finds out how the entry is read; false after the error that says why the
  // entry cannot be read or converted. `label` names the document.
  bool Prepare(const std::string& label);
  // After Prepare: the text converted from another encoding, if it was.
  std::optional<std::string>& converted() { return converted_; }
  // A source of the document from its start; none after the error that says
  // why.
  std::optional<XmlStreamReader::Source> Open();
  // After a reading stopped at a parser error: whether the rest of the entry
  // inflates within the bound; false after the line that says it does not.
  bool RestWithinBound();

 private:
  KmzArchive& archive_;
  std::uint64_t index_;
  std::string file_;
  Messages& messages_;
  std::optional<std::string> converted_;
  std::shared_ptr<KmzEntryStream> reading_;  // the latest reading of the entry
};
