#pragma once

#include "convert/export_pois.h"

// Read the POI tables of the open database for mode d. LoadGroups appends one
// PoiGroup per row of WPOIGLOUP_V1 to gGroups in ascending ID order; its
// position is the group index that POIs refer to. LoadLabels (after
// LoadGroups) appends to `list`, in ascending ID order, the POIs of WPOILABEL_V1 whose group index
// is below the number of groups and whose flags mark them neither hidden (2) nor deleted (4). A
// missing table reads as an empty one. Both return 0, or the database's status when the table
// exists but cannot be read (a lock held by another program): an export of what could be read would
// then look complete.
int LoadGroups();
int LoadLabels(ExportPoiList& list);
