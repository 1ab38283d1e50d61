#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "db/insert_statement.h"
#include "db/poi_database.h"
#include "db/ptr_list.h"
#include "db/row_statements.h"
#include "pois/import_changes.h"
#include "pois/import_pois.h"
#include "pois/import_status.h"
#include "text/messages.h"

// Storing groups and POIs into WPOIGLOUP_V1 and WPOILABEL_V1 of an open
// database. On a failed statement each operation says so through
// `messages` (naming the table and SQLite's message) and returns kFailed.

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
// with their group. Says "SerializePoi(i/count)" (progress) before every
// thousandth POI of the document and, as counts, what it kept, changed,
// added and deleted. A failure that comes after the commit reached the file
// (the sync that should make it last failed) says that the file holds the
// import, and is still a failure.
struct ImportOptions {
  // Adds the document's groups and POIs to what the tables hold: nothing
  // stored is deleted or changed; a group of the document joins the stored
  // group of its name, else it is new; a POI equal in name, description and
  // position to a shown POI of that group is there already.
  bool add = false;
  // Does everything but the commit on a private copy of the database in
  // memory, reports what the import would do, and rolls back: the database
  // file is only read (it may be read-only), and nothing is made beside it.
  bool dryRun = false;
  // When given, every POI that the import adds, changes or deletes is noted
  // there (for a dry run too: what it would do).
  ImportChanges* changes = nullptr;
};
ImportStatus UpdatePoiTables(PoiDatabase& database, PtrList<PoiGroup>& groups,
                             const DocumentPois& pois, const ImportOptions& options,
                             Messages& messages);

// Creates WPOIGLOUP_V1 and WPOILABEL_V1 where they are missing.
ImportStatus EnsurePoiTables(PoiDatabase& database, Messages& messages);

// One group: deleted when its flags say so, updated when it has a row,
// otherwise inserted through `insert` (its rowId then becomes the new ID).
ImportStatus SaveGroup(PoiDatabase& database, PoiGroup& group, InsertStatement& insert,
                       Messages& messages);

// One POI, packed into gLabelBuffer; otherwise as SaveGroup.
ImportStatus SaveLabel(PoiDatabase& database, PoiLabel& label, InsertStatement& insert,
                       Messages& messages);

// A stored POI's DATA: absent for NULL.
using StoredData = std::optional<std::vector<std::uint8_t>>;

// The record that a stored POI's DATA holds (every field zero for none).
PoiLabel StoredLabel(const StoredData& data);

// How RewriteStoredLabel left a row.
enum class Rewritten { kKept, kChanged, kFailed };

// A stored POI kept by an update or an edit, its row `rowId` with DATA
// `data` and F1 `f1` as fetched: its group index becomes `groupIndex` and,
// where `edit` names fields (PoiMatching::Edit bits), those fields are taken
// from `edited` (which gives up its texts). The record is packed over the
// stored bytes, so that every other field stays and a record whose length
// does not change keeps its padding; without edited fields only the stored
// bytes of the group index are replaced (not even the padding changes; a
// blob too short for the whole index keeps the bytes it has). The row is
// written through `update`, with F1 the group index, unless both come out
// as they were. `data` is left as the row now holds it.
Rewritten RewriteStoredLabel(RowUpdate& update, std::int32_t rowId, StoredData& data,
                             const std::optional<std::int64_t>& f1, PoiLabel& edited,
                             std::uint8_t edit, std::int32_t groupIndex);
