#pragma once

#include "codec/poi_group.h"
#include "db/poi_database.h"
#include "db/ptr_list.h"

// The three conversions. Each returns 1 on success, 0 on failure, having
// printed its own messages.

// igo.db -> igo.kml. `database` is open; `groups` is empty and receives the
// groups read, in group-index order.
int DecodeToKml(PoiDatabase& database, PtrList<PoiGroup>& groups);

// igo.kml -> igo.db, still on the process-wide database and record lists
// that the driver has set up (the database open, both lists empty).
int EncodeFromKml();

// igo.db tracks -> igo.gpx. `database` is open.
int ExportTracks(PoiDatabase& database);
