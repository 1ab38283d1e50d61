#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "codec/poi_group.h"
#include "db/ptr_list.h"
#include "pois/import_pois.h"
#include "pois/import_status.h"
#include "text/messages.h"
#include "xml/xml_node.h"

// The rules of a KML import for one folder and one placemark, the same
// whichever reading of the document feeds the walk (each placemark is read
// as a small tree of its own).

// What the placemarks of a walk that gave no POI held instead of a Point:
// the geometry's element name (or "no geometry"), with its count.
using SkipTally = std::map<std::string, std::size_t>;

// A folder being walked. Its full name is kept to at most one unit more than
// a record stores: that is all a group name, its own or a nested folder's,
// can take from it, and it keeps deep nesting cheap. Its group is created at
// its first placemark with a position. Its messages go to `messages`.
struct KmlFolder {
  std::u16string fullName;
  std::optional<std::int32_t> groupIndex;
  int placemarks = 0;         // seen so far, for messages
  bool holdsFolders = false;  // a folder, document or followed link inside it
  SkipTally* skipped = nullptr;
  Messages* messages = nullptr;
};

// A tag name without its namespace prefix: the part after the first ':'.
inline std::string_view KmlLocalName(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Whether an element of that local name is a folder the walk enters.
inline bool IsKmlContainerName(std::string_view localName) {
  return localName == "Folder" || localName == "Document";
}

// Imports one placemark of `folder`: one POI in `pois` for each of its
// Points (a MultiGeometry may hold several), in the folder's group, which is
// created in `groups` at the first one. A placemark without a Point is
// skipped with a warning and counted in the folder's tally. Fails after the
// error that says why a position cannot be imported.
ImportStatus ImportKmlPlacemark(KmlFolder& folder, const XmlNode& placemark,
                                PtrList<PoiGroup>& groups, DocumentPois& pois);
