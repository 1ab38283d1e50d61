#pragma once

#include "codec/poi_group.h"
#include "db/poi_database.h"
#include "db/ptr_list.h"

// The three conversions. Each returns 1 on success, 0 on failure, having
// printed its own messages.

// igo.db -> igo.kml. `database` is open; `groups` is empty and receives the
// groups read, in group-index order.
int DecodeToKml(PoiDatabase& database, PtrList<PoiGroup>& groups);

// igo.kml (or igo.kmz) -> igo.db: a KML document, the documents its network
// links name inside a KMZ archive, or, when the root element is "gpx", GPX
// waypoints. `database` is open for writing; `groups` is empty and
// receives the groups of the document, in group-index order. The POIs are
// held by the conversion itself and packed as they are stored.
int EncodeFromKml(PoiDatabase& database, PtrList<PoiGroup>& groups);

// igo.db tracks -> igo.gpx. `database` is open.
int ExportTracks(PoiDatabase& database);
