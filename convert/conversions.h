#pragma once

// The three conversions. Each works on the process-wide objects (an open
// gDatabase, empty gGroups and gLabels) and returns 1 on success, 0 on
// failure, having printed its own messages.
int DecodeToKml();    // igo.db -> igo.kml
int EncodeFromKml();  // igo.kml -> igo.db
int ExportTracks();   // igo.db tracks -> igo.gpx
