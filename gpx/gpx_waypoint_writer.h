#pragma once

#include <vector>

#include "codec/poi_group.h"
#include "db/ptr_list.h"
#include "files/buffered_output.h"
#include "pois/export_pois.h"

// GPX 1.1 as mode d writes it, with the same POIs in the same order as the
// KML: metadata named "iGO POI", one waypoint per POI with its name, its
// description (left out when empty) and its group's name as the type,
// coordinates with eight decimals. Groups without POIs leave no trace.
void AppendGpxWaypoints(BufferedOutput& out, const PtrList<PoiGroup>& groups,
                        const std::vector<PoiBucket>& pois);
