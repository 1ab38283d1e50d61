#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "convert/kml_pois.h"
#include "db/insert_statement.h"

// Storing the records of gGroups and gLabels into WPOIGLOUP_V1 and
// WPOILABEL_V1 of gDatabase. Each operation returns 1 on success; on a
// failed statement it prints one line on standard error naming the table and
// SQLite's message, and returns 0.

inline constexpr std::size_t kRecordBufferSize = 4096;

// Every POI is packed here before it is stored. The buffer is zero at
// program start and never cleared between POIs: the padding of a blob holds
// what an earlier, longer POI left there.
extern std::array<std::uint8_t, kRecordBufferSize> gLabelBuffer;

// Replaces both tables with the records of gGroups and gLabels, all or
// nothing: drops, creates and inserts run in one transaction, committed once;
// after any failure it is rolled back and the tables keep their rows.
int ReplacePoiTables();
// As ReplacePoiTables, with the POIs of a KML walk in place of gLabels.
int ReplacePoiTables(const KmlPois& pois);

// The groups of gGroups in list order, through one prepared insert.
int SaveGroups();
// One group: deleted when its flags say so, updated when it has a row,
// otherwise inserted through `insert` (its rowId then becomes the new ID).
int SaveGroup(PoiGroup& group, InsertStatement& insert);

// The POIs of gLabels in list order, through one prepared insert, with the
// line "SerializePoi(i/count)" before every thousandth POI.
int SerializePoi();
// As SerializePoi, for the POIs of a KML walk, each packed as it is stored.
int SerializePoi(const KmlPois& pois);
// One POI, packed into gLabelBuffer; otherwise as SaveGroup.
int SaveLabel(PoiLabel& label, InsertStatement& insert);
