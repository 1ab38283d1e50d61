#pragma once

#include "codec/poi_group.h"
#include "db/ptr_list.h"
#include "pois/document_text.h"
#include "pois/import_pois.h"
#include "pois/import_status.h"
#include "text/messages.h"

// Imports the GPX waypoints of a document held whole (see
// ImportGpxDocument): parses it, or says "Parser error: ..." and where, warns
// of text after its root element, and walks it.
ImportStatus ImportGpxText(DocumentText& text, PtrList<PoiGroup>& groups, DocumentPois& pois,
                           Messages& messages);
