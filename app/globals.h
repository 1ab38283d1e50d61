#pragma once

#include "codec/poi_group.h"
#include "db/poi_database.h"
#include "db/ptr_list.h"

// The process-wide objects, defined here alone: the driver passes them to
// the conversions. They are built before main in this order and torn down at
// exit in the reverse order: the group list first, then the connection is
// closed. Only the driver names them. (No conversion keeps a list of POI
// records: modes d and e hold their POIs compactly themselves.)
extern PoiDatabase gDatabase;
extern PtrList<PoiGroup> gGroups;  // in group-index order
