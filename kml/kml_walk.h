#pragma once

#include <optional>
#include <string>

#include "codec/poi_group.h"
#include "db/ptr_list.h"
#include "kml/kmz_links.h"
#include "pois/import_pois.h"
#include "xml/xml_node.h"

// The walk of a parsed KML document: one PoiGroup appended to `groups` (a
// POI names its group by the index there; callers pass an empty list) for every
// folder (or document below the walked element) that directly holds a
// placemark with a position, created at that placemark, and one POI in
// `pois` for every Point of such a placemark (a MultiGeometry may hold
// several); the POIs' texts are views into the document's text. A group's
// name is the folder's full name: its own "name" text, behind the full name
// of the folder that holds it and "_". Elements are matched by their local
// name, without a namespace prefix. The walk prints "encoding <name>..."
// for every folder it enters, warns on standard error about what it skips or
// cuts, and stops at input it cannot import.
//
// Both operations return 1, or 0 after one line on standard error that says
// why the document cannot be imported (the database is not touched by the
// walk). Messages about the whole document name it `file`.

// Walks the first Document, Folder or Placemark below the root "kml": its
// placemarks make one group named after its own "name" text (a lone
// placemark one group named after itself), its folders and documents are
// imported without prefix. Refuses a document that is not KML, one without
// such an element, and one whose placemarks none would be imported.
//
// With `links` (a document read out of a KMZ archive) a NetworkLink that
// names another entry of the archive is walked in its place: the linked
// document's first Document or Folder (else its root) like a Document below
// the folder that holds the link, named after the link when it has no name
// of its own; linked documents are read as streams (WalkKmzLink). Without
// `links` network links are not followed. `file` names the file read in
// messages.
int ImportKmlDocument(const XmlNode& root, PtrList<PoiGroup>& groups, KmlPois& pois,
                      const std::string& file, KmzLinks* links = nullptr);

// Imports one "Folder" element and every folder nested in it; `prefix` is
// the full name of the enclosing folder, none directly below the walked
// element. Nesting of any depth is walked without recursion.
int ImportKmlFolder(const std::optional<std::u16string>& prefix, const XmlNode& folder,
                    PtrList<PoiGroup>& groups, KmlPois& pois);
