#pragma once

#include <string>
#include <string_view>

#include "codec/poi_group.h"
#include "db/ptr_list.h"
#include "pois/import_pois.h"
#include "pois/import_status.h"
#include "text/messages.h"
#include "xml/xml_node.h"

// The import of GPX waypoints (GPX 1.0 and 1.1; elements and attributes
// matched by their local name). Each "wpt" of the root is one POI: its
// "name", its "desc" (or its "cmt" when the desc has no text) and its
// position from the "lat" and "lon" attributes, with the checks of KML
// coordinates. Its group is named after its "type"; waypoints without a
// type share one group named after the document: its "metadata" "name"
// (1.1) or "name" (1.0), else the name of the file read without its
// extension. Groups are made in the order of their first waypoint, and a
// group name is one group however often it comes. Routes and tracks are not
// imported: one warning counts them. "encoding <group>..." is said for
// every group made.

// Whether the first element of the XML text `text` is a "gpx", its prolog
// and start tag read as the XML readers read them. The whole document
// decides in the end; this tells only how its text is to be parsed.
bool RootIsGpx(std::string_view text);

// Walks the parsed document whose root element is `root`. `text` is the
// text it was parsed from, unchanged (for the line:column of a waypoint in
// messages), `label` the name messages give the document, `fileName` the
// name of the file read; what the walk says goes to `messages`. Fails after
// the error that says so when a waypoint's position cannot be read or the
// document holds no waypoint with a position (the database is not touched by
// the walk).
ImportStatus ImportGpxDocument(const XmlNode& root, std::string_view text, const std::string& label,
                               std::string_view fileName, PtrList<PoiGroup>& groups,
                               DocumentPois& pois, Messages& messages);
