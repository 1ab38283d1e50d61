#include <cstdio>
#include <ctime>
#include <string>

#include "convert/conversions.h"
#include "db/tables.h"
#include "db/transaction.h"
#include "files/write_output_file.h"
#include "gpx/gpx_track_writer.h"
#include "text/file_messages.h"

// One select streams the tracks: each track's DATA is read only while it is
// written, and all of them come from the same state of the database.
int ExportTracks(PoiDatabase& database, const NamedFile& output, Messages& messages) {
  const auto write = [&database, &messages](std::FILE* out) {
    WriteGpxTrackPrologue(out);
    // A missing table reads as an empty one; a table that cannot be read
    // fails the export rather than leave tracks out unseen.
    // The table's schema and its rows are read in one read transaction.
    Transaction snapshot(database);
    int status = snapshot.Begin();
    if (status == 0)
      status = database.ReadTableData(
          kTrackTable, [out](std::int32_t, const std::uint8_t* data, std::int32_t size) {
            if (data != nullptr && size > 0)
              WriteGpxTrack(out, data, static_cast<std::size_t>(size));
          });
    if (status != 0) {
      messages.Error(CannotRead("the tracks of " + database.name(), database.ErrorMessage()));
      return false;
    }
    WriteGpxTrackEnd(out);
    return true;
  };
  return WriteOutputFile(output, write, messages) ? 1 : 0;
}

int ExportTracks(PoiDatabase& database, Messages& messages) {
  const std::string file = "igo.gpx";
  return ExportTracks(database, {file, file}, messages);
}
