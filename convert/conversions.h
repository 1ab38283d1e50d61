#pragma once

#include <optional>

#include "codec/poi_group.h"
#include "db/poi_database.h"
#include "db/ptr_list.h"
#include "files/named_file.h"
#include "pois/poi_store.h"
#include "text/messages.h"

// The three conversions. Each returns 1 on success, 0 on failure, having
// said what happened through `messages`. Without a file they work on igo.kml (or
// igo.kmz) and igo.gpx in the current directory.

// igo.db -> igo.kml. `database` is open; `groups` is empty and receives the
// groups read, in group-index order.
int DecodeToKml(PoiDatabase& database, PtrList<PoiGroup>& groups, Messages& messages);
// The same into `output` in `format`: KML, the same KML as the entry
// "doc.kml" of a zip archive (KMZ), or GPX 1.1 waypoints.
int DecodePois(PoiDatabase& database, PtrList<PoiGroup>& groups, const NamedFile& output,
               PoiFormat format, Messages& messages);

// igo.kml (or igo.kmz) -> igo.db: a KML document, the documents its network
// links name inside a KMZ archive, or, when the root element is "gpx", GPX
// waypoints. `database` is open for writing; `groups` is empty and
// receives the groups of the document, in group-index order. The POIs are
// held by the conversion itself and packed as they are stored.
int EncodeFromKml(PoiDatabase& database, PtrList<PoiGroup>& groups, Messages& messages);
// The same from `input`, when given; a zip archive is read as KMZ whatever
// its name.
// With `options`, the document's groups and POIs are added to the tables
// rather than made what they hold, and a dry run reports what the import
// would do without writing.
int EncodePois(PoiDatabase& database, PtrList<PoiGroup>& groups,
               const std::optional<NamedFile>& input, Messages& messages,
               const ImportOptions& options = {});

// igo.db tracks -> igo.gpx, or -> `output`. `database` is open.
int ExportTracks(PoiDatabase& database, Messages& messages);
int ExportTracks(PoiDatabase& database, const NamedFile& output, Messages& messages);
