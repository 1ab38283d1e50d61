#include <cstdio>
#include <ctime>
#include <string>

#include "convert/conversions.h"
#include "convert/fixed_point.h"
#include "convert/track_point.h"
#include "convert/write_output_file.h"
#include "db/tables.h"
#include "db/transaction.h"

namespace {

constexpr const char* kPrologue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx xmlns=\"http://www.topografix.com/GPX/1/0\"\n"
    "  version=\"1.0\" creator=\"Velkarta\"\n"
    "  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    "  xsi:schemaLocation=\"http://www.topografix.com/GPX/1/0 "
    "http://www.topografix.com/GPX/1/0/gpx.xsd\">\n";

// A segment ends where the recording skips more than this many seconds.
constexpr std::int32_t kMaxStepSeconds = 2;

void WritePoint(std::FILE* out, const TrackPoint& point) {
  char latitude[kDegreesTextMax];
  char longitude[kDegreesTextMax];
  const auto latitudeLength = FormatDegrees(point.latitude, 8, latitude);
  const auto longitudeLength = FormatDegrees(point.longitude, 8, longitude);
  std::fprintf(out, "<trkpt lat=\"%.*s\" lon=\"%.*s\">\n", static_cast<int>(latitudeLength),
               latitude, static_cast<int>(longitudeLength), longitude);
  if (point.time >= 0) {
    const std::time_t seconds = point.time;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::fprintf(out, "<time>%4d-%02d-%02dT%02d:%02d:%02dZ</time>\n", utc.tm_year + 1900,
                 utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  }
  std::fputs("</trkpt>\n", out);
}

void WriteTrack(std::FILE* out, const std::uint8_t* data, std::size_t size) {
  std::fputs("<trk>\n<trkseg>\n", out);
  std::int32_t previousTime = 0;
  for (std::size_t offset = 0; offset + TrackPoint::kSize <= size; offset += TrackPoint::kSize) {
    const TrackPoint point = TrackPoint::Read(data + offset);
    const auto step = static_cast<std::int32_t>(static_cast<std::uint32_t>(point.time) -
                                                static_cast<std::uint32_t>(previousTime));
    if (previousTime != 0 && step > kMaxStepSeconds)
      std::fputs("</trkseg><trkseg>\n", out);
    previousTime = point.time;
    WritePoint(out, point);
  }
  std::fputs("</trkseg>\n</trk>\n", out);
}

}  // namespace

// One select streams the tracks: each track's DATA is read only while it is
// written, and all of them come from the same state of the database.
int ExportTracks(PoiDatabase& database, const NamedFile& output) {
  const auto write = [&database](std::FILE* out) {
    std::fputs(kPrologue, out);
    // A missing table reads as an empty one; a table that cannot be read
    // fails the export rather than leave tracks out unseen.
    // The table's schema and its rows are read in one read transaction.
    Transaction snapshot(database);
    int status = snapshot.Begin();
    if (status == 0)
      status = database.ReadTableData(
          kTrackTable, [out](std::int32_t, const std::uint8_t* data, std::int32_t size) {
            if (data != nullptr && size > 0)
              WriteTrack(out, data, static_cast<std::size_t>(size));
          });
    if (status != 0) {
      std::fprintf(stderr, "igoconv: cannot read the tracks of %s: %s\n", database.name().c_str(),
                   database.ErrorMessage().c_str());
      return false;
    }
    std::fputs("</gpx>\n", out);
    return true;
  };
  return WriteOutputFile(output, write) ? 1 : 0;
}

int ExportTracks(PoiDatabase& database) {
  const std::string file = "igo.gpx";
  return ExportTracks(database, {file, file});
}
