#pragma once

#include <vector>

#include "codec/poi_group.h"
#include "db/ptr_list.h"
#include "files/buffered_output.h"
#include "pois/export_pois.h"

// KML 2.0 as mode d writes it, from the groups and the POIs of each group
// (by group index): an outer folder "iGO POI", one folder per group, one
// placemark per POI, coordinates with six decimals. Texts are written as XML
// text (see xml_text_writer.h); an absent text is empty.
void AppendKmlDocument(BufferedOutput& out, const PtrList<PoiGroup>& groups,
                       const std::vector<PoiBucket>& pois);
