#pragma once

#include <functional>
#include <optional>
#include <string>

#include "codec/poi_group.h"
#include "db/ptr_list.h"
#include "kml/kml_placemark.h"
#include "kml/kmz_links.h"
#include "pois/import_pois.h"
#include "pois/walk_output.h"
#include "xml/xml_stream_reader.h"

// The walk of a KML document: one PoiGroup appended to `groups` (a POI names
// its group by the index there; callers pass an empty list) for every folder
// (or document below the walked element) that directly holds a placemark
// with a position, created at that placemark, and one POI in `pois` for
// every Point of such a placemark (a MultiGeometry may hold several), its
// texts copied. A group's name is the folder's full name: its own "name"
// text, behind the full name of the folder that holds it and "_". Elements
// are matched by their local name, without a namespace prefix. The walk
// prints "encoding <name>..." for every folder it enters, warns on standard
// error about what it skips or cuts, and stops at input it cannot import.
//
// Returns 1, or 0 after one line on standard error that says why the
// document cannot be imported (the database is not touched by the walk).

// Reads the document from a new source for each pass. The first pass makes
// sure it is well formed (or prints "Parser error: ..." with the reader's
// message, and the place on standard error, naming the document `label`)
// and learns what the walk needs to know in advance. The walk takes the
// first Document, Folder or Placemark below the root "kml" as its elements
// start and end: its placemarks make one group named after its own "name"
// text (a lone placemark one group named after itself), its folders and
// documents are imported without prefix. Each placemark is read as a tree of
// its own. Refuses a document that is not KML, one without such an element,
// and one whose placemarks none would be imported.
//
// The walk is normally done during the first pass already, its lines kept
// until the document is known to be well formed; it is done in the second
// pass instead where a folder's name follows the folder's first placemark or
// subfolder, when the kept lines grow large, or when `twoPasses` asks for
// it (both ways give the same).
//
// With `links` (a document inside a KMZ archive) a NetworkLink that names
// another entry of the archive is walked in its place (see WalkKmzLink), in
// the second pass.
//
// Returns kImportFromTree, having said nothing and added nothing, for a
// document that is to be walked from its tree instead: a GPX document
// (ImportGpxDocument), and the Document that Google Earth wraps around a
// folder it saved (ImportKmlDocument). Messages about the whole document
// name it `file`.
//
// `beforeParserError`, when given, is asked before the first pass says that
// the document is not well formed; false means that the source has said
// instead why it cannot be read (the rest of an archive entry inflates too
// far), and the parser error is not said.
inline constexpr int kImportFromTree = 2;
using KmlOpener = std::function<std::optional<XmlStreamReader::Source>()>;
int ImportKmlStream(const KmlOpener& open, const std::string& label, const std::string& file,
                    PtrList<PoiGroup>& groups, KmlPois& pois, KmzLinks* links = nullptr,
                    bool twoPasses = false, const std::function<bool()>& beforeParserError = {});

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
// `links.tally`, with the placemarks of the documents followed. Returns 1, or
// 0 after the line that says why the file cannot be imported.
int WalkKmzLink(KmzLinks& links, const XmlNode& link, const std::u16string* prefix,
                const std::string& from, int depth, SkipTally& skipped, WalkOutput& output,
                PtrList<PoiGroup>& groups, KmlPois& pois);
