#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/insert_statement.h"
#include "db/poi_database.h"
#include "db/ptr_list.h"
#include "pois/import_pois.h"

// Storing groups and POIs into WPOIGLOUP_V1 and WPOILABEL_V1 of an open
// database. Each operation returns 1 on success; on a failed statement it
// prints one line on standard error naming the table and SQLite's message,
// and returns 0.

inline constexpr std::size_t kRecordBufferSize = 4096;

// Every POI is packed here before it is stored. The buffer is zero at
// program start and never cleared between POIs: the padding of a blob holds
// what an earlier, longer POI left there.
extern std::array<std::uint8_t, kRecordBufferSize> gLabelBuffer;

// Updates both tables of `database` to what a document holds (`groups` and
// the POIs of its walk), all or nothing, in one transaction committed once;
// after any failure it is rolled back and the tables keep their rows. The
// document is matched against the stored rows (see pois/poi_matching.h):
// rows matched unchanged stay byte for byte (a POI's group index, in F1 and
// in its record, follows its group's new position); an edited or moved POI
// keeps its row and every field but the one changed; rows the document no
// longer holds are deleted; what it adds is inserted with the defaults of a
// new record, after the largest row ID the table held. Hidden and deleted POIs stay
// with their group. Prints "SerializePoi(i/count)" before every thousandth
// POI of the document and, on standard error, what it kept, changed, added
// and deleted.
struct ImportOptions {
  // Adds the document's groups and POIs to what the tables hold: nothing
  // stored is deleted or changed; a group of the document joins the stored
  // group of its name, else it is new; a POI equal in name, description and
  // position to a shown POI of that group is there already.
  bool add = false;
  // Does everything but the commit, reports what the import would do, and
  // rolls back: the database file is not written.
  bool dryRun = false;
};
int UpdatePoiTables(PoiDatabase& database, PtrList<PoiGroup>& groups, const KmlPois& pois,
                    const ImportOptions& options);

// One group: deleted when its flags say so, updated when it has a row,
// otherwise inserted through `insert` (its rowId then becomes the new ID).
int SaveGroup(PoiDatabase& database, PoiGroup& group, InsertStatement& insert);

// One POI, packed into gLabelBuffer; otherwise as SaveGroup.
int SaveLabel(PoiDatabase& database, PoiLabel& label, InsertStatement& insert);
