#pragma once

// Makes the texts of the loaded groups and of the POIs that mode d writes
// fit for XML 1.0: each character that XML 1.0 cannot carry becomes U+FFFD,
// with one warning line on standard error per group or POI changed, naming
// its row ID. Without it a single such character makes the whole igo.kml
// unreadable.
void ReplaceNonXmlTexts();
