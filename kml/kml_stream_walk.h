#pragma once

#include <functional>
#include <optional>
#include <string>

#include "kml/kml_folder_walk.h"
#include "kml/kmz_links.h"
#include "pois/import_status.h"
#include "xml/xml_node.h"
#include "xml/xml_stream_reader.h"

// The walk of a KML document as a reader goes through it: one PoiGroup in
// the target's groups (callers pass an empty list) for every folder (or
// document below the walked element) that directly holds a placemark with a
// position, created at that placemark, and one POI for every Point of such a
// placemark (a MultiGeometry may hold several), its texts copied. Elements
// are matched by their local name, without a namespace prefix. The walk says
// "encoding <name>..." for every folder it enters, warns about what it skips
// or cuts, and stops at input it cannot import.

// How the walk of a document ended.
enum class KmlStreamResult {
  kOk,
  kFailed,  // an error said why the document cannot be imported
  kGpx,     // a GPX document: nothing said and nothing added
};

// Reads the document from a new source for each pass. The first pass makes
// sure it is well formed (or says "Parser error: ..." with the reader's
// message, and the place, naming the document `label`) and surveys what the
// walk needs to know in advance. The walk takes the first Document, Folder or
// Placemark below the root "kml" (inside the Documents that Google Earth
// wraps around a folder it saved): its placemarks make one group named after
// its own "name" text (a lone placemark one group named after itself), its
// folders and documents are imported without prefix. Each placemark is read
// as a tree of its own. Refuses a document that is not KML, one without such
// an element, and one whose placemarks none would be imported.
//
// The walk is normally done during the first pass already, its messages kept
// until the document is known to be well formed; it is done in a second pass
// instead where a folder's name follows the folder's first placemark or
// subfolder, when the kept messages grow large, for a saved folder, or when
// `twoPasses` asks for it (both ways give the same).
//
// With `links` (a document inside a KMZ archive) a NetworkLink that names
// another entry of the archive is walked in its place (see WalkKmzLink), in
// the second pass. Messages about the whole document name it `file`.
//
// `beforeParserError`, when given, is asked before the first pass says that
// the document is not well formed; false means that the source has said
// instead why it cannot be read (the rest of an archive entry inflates too
// far), and the parser error is not said.
using KmlOpener = std::function<std::optional<XmlStreamReader::Source>()>;
KmlStreamResult ImportKmlStream(const KmlOpener& open, const std::string& label,
                                const std::string& file, PtrList<PoiGroup>& groups,
                                DocumentPois& pois, Messages& messages, KmzLinks* links = nullptr,
                                bool twoPasses = false,
                                const std::function<bool()>& beforeParserError = {});

// Walks, in the place of `link` (the tree of a NetworkLink of the document of
// entry `from` inside a KMZ archive, reached through `depth` links, lying in
// the folder whose full name is `prefix`, none directly in the walked
// element), the document of the archive that it names: the linked document's
// first Document or Folder (else its root) like a Document in that folder,
// named after the link when it has no name of its own. The document is read
// as it inflates, twice: the first pass makes sure that it is well formed
// (else "Parser error: ..." naming the archive and the entry) and that its
// root is "kml"; the second walks it, following its own links. A link that
// is not followed is skipped with a warning; both are counted in
// `links.tally`, with the placemarks of the documents followed. Fails after
// the error that says why the file cannot be imported.
ImportStatus WalkKmzLink(KmzLinks& links, const XmlNode& link, const std::u16string* prefix,
                         const std::string& from, int depth, const KmlWalkTarget& target);
