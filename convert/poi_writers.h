#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "codec/poi_group.h"
#include "convert/buffered_output.h"
#include "convert/export_pois.h"
#include "db/ptr_list.h"

// The documents mode d writes from the groups and the POIs of each group (by
// group index): the same POIs in the same order in every format. Texts are
// written as XML text (see xml_text_writer.h); an absent text is empty.

// KML 2.0: an outer folder "iGO POI", one folder per group, one placemark
// per POI, coordinates with six decimals.
void AppendKmlDocument(BufferedOutput& out, const PtrList<PoiGroup>& groups,
                       const std::vector<PoiBucket>& pois);

// GPX 1.1: metadata named "iGO POI", one waypoint per POI with its name, its
// description (left out when empty) and its group's name as the type,
// coordinates with eight decimals. Groups without POIs leave no trace.
void AppendGpxWaypoints(BufferedOutput& out, const PtrList<PoiGroup>& groups,
                        const std::vector<PoiBucket>& pois);

// KMZ: `kml` as the entry "doc.kml" (deflated) of a zip archive written to
// `out`. Returns false with `why` set when the archive cannot be made.
bool WriteKmzArchive(std::FILE* out, std::string_view kml, std::string& why);
