#pragma once

#include <vector>

#include "codec/poi_group.h"
#include "db/poi_database.h"
#include "db/ptr_list.h"
#include "pois/export_pois.h"
#include "pois/load_notes.h"
#include "text/messages.h"

// Read the POI tables of an open database for mode d. LoadGroups appends one
// PoiGroup per row of WPOIGLOUP_V1 to `groups` in ascending ID order; its
// position is the group index that POIs refer to. LoadLabels (after
// LoadGroups) gives `pois` one bucket per group of `groups` and adds to the
// bucket of its group, in ascending ID order, every POI of WPOILABEL_V1 whose
// group index is not negative and below the number of groups and whose flags
// mark it neither hidden (2) nor deleted (4). A missing table reads as an
// empty one. Both return 0, or the database's status when the table exists
// but cannot be read (a lock held by another program): an export of what
// could be read would then look complete.
//
// The texts of the POIs kept are made fit for XML 1.0 as they are read (see
// xml/xml_safe_texts.h), each record changed so with a warning through
// `messages`. With `notes` the loaders also record the rows whose DATA is
// cut short and the POIs they leave out.
int LoadGroups(PoiDatabase& database, PtrList<PoiGroup>& groups, Messages& messages,
               LoadNotes* notes = nullptr);
int LoadLabels(PoiDatabase& database, const PtrList<PoiGroup>& groups, std::vector<PoiBucket>& pois,
               Messages& messages, LoadNotes* notes = nullptr);
