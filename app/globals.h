#pragma once

#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/poi_database.h"
#include "db/ptr_list.h"

// The process-wide objects, defined here alone: the driver passes them to
// the conversions. They are built before main in this order and torn down at
// exit in the reverse order: the two record lists first, then the connection
// is closed. The files of mode e still name them directly.
extern PoiDatabase gDatabase;
extern PtrList<PoiGroup> gGroups;  // in group-index order
extern PtrList<PoiLabel> gLabels;
