#pragma once

#include <functional>
#include <memory>
#include <string>

#include "codec/poi_group.h"
#include "db/ptr_list.h"
#include "files/whole_file.h"
#include "pois/document_text.h"
#include "pois/import_pois.h"
#include "pois/import_status.h"
#include "text/messages.h"

// Reading a KML file or a KMZ archive for an import, and walking its
// document into `groups` and `pois` (see ImportKmlStream): a UTF-8 document
// as the reader goes, twice, the second time from the file opened anew, which
// must not have changed; a document in another encoding, and an archive, held
// in memory. The documents an archive's network links name are read as they
// inflate, and the bound on what the archive inflates to holds for all of
// them together. A document whose root element is "gpx" is handed, held
// whole in UTF-8, to `gpx`. Fails after the messages that say why.

using GpxImport = std::function<ImportStatus(DocumentText& text)>;

// Where an import reads from: the file at `path`, named `file` in messages,
// open as `input`, of which `head` (the first bytes, up to kKmlHeadBytes, all
// of a shorter file) is already read.
struct KmlInput {
  std::string path;
  std::string file;
  std::shared_ptr<InputFile> input;
  std::string head;
};

inline constexpr std::size_t kKmlHeadBytes = 64 * 1024;

// A KML document.
ImportStatus ImportKmlFile(KmlInput input, PtrList<PoiGroup>& groups, DocumentPois& pois,
                           Messages& messages, const GpxImport& gpx);

// A KMZ archive: its document and the documents its links name.
ImportStatus ImportKmzFile(KmlInput input, PtrList<PoiGroup>& groups, DocumentPois& pois,
                           Messages& messages, const GpxImport& gpx);
