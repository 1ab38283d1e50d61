#pragma once

#include "convert/load_notes.h"

// Fill gGroups and gLabels from the open database. LoadGroups appends one
// PoiGroup per row of WPOIGLOUP_V1 in ascending ID order; its position is the
// group index that POIs refer to. LoadLabels (after LoadGroups) appends the
// POIs of WPOILABEL_V1 whose group index is below the number of groups and
// whose flags mark them neither hidden (2) nor deleted (4). A missing table
// reads as an empty one. Both return 0, or the database's status when the
// table exists but cannot be read (a lock held by another program): an export
// of what could be read would then look complete. With `notes` they also
// record the rows whose DATA is cut short and the POIs they leave out.
int LoadGroups(LoadNotes* notes = nullptr);
int LoadLabels(LoadNotes* notes = nullptr);
