/*
 * Turns the raw bytes of recorded tracks into GPX 1.0 text on a stdio stream. The caller writes
 * the prologue, then the tracks, then the end; no state is kept between these calls, so their
 * order is the caller's to keep. Points are decoded and written one at a time, without a copy of
 * the track.
 */
#include <cstdio>
#include <ctime>
#include <string>

#include "codec/fixed_point.h"
#include "codec/track_point.h"
#include "gpx/gpx_track_writer.h"

namespace {

constexpr const char* kPrologue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx xmlns=\"http://www.topografix.com/GPX/1/0\"\n"
    "  version=\"1.0\" creator=\"Velkarta\"\n"
    "  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    "  xsi:schemaLocation=\"http://www.topografix.com/GPX/1/0 "
    "http://www.topografix.com/GPX/1/0/gpx.xsd\">\n";

void WritePoint(std::FILE* out, const TrackPoint& point) {
  char latitude[kDegreesTextMax];
  char longitude[kDegreesTextMax];
  const auto latitudeLength = FormatDegrees(point.latitude, 8, latitude);
  const auto longitudeLength = FormatDegrees(point.longitude, 8, longitude);
  // The lengths bound what is printed, so neither buffer needs a terminating null.
  std::fprintf(out, "<trkpt lat=\"%.*s\" lon=\"%.*s\">\n", static_cast<int>(latitudeLength),
               latitude, static_cast<int>(longitudeLength), longitude);
  const std::string time = TrackPointTime(point.time);
  // A point without a time keeps its position and loses only this element.
  if (!time.empty())
    std::fprintf(out, "<time>%s</time>\n", time.c_str());
  std::fputs("</trkpt>\n", out);
}

}  // namespace

std::string TrackPointTime(std::int32_t time) {
  if (time < 0)
    return {};
  const std::time_t seconds = time;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0: time 0 gives "1970-01-01T00:00:00Z".
  std::snprintf(text, sizeof text, "%4d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

void WriteGpxTrack(std::FILE* out, const std::uint8_t* data, std::size_t size) {
  std::fputs("<trk>\n<trkseg>\n", out);
  std::int32_t previousTime = 0;
  // Bytes at the end too few for a whole point are ignored; data without one gives a single empty
  // segment.
  for (std::size_t offset = 0; offset + TrackPoint::kSize <= size; offset += TrackPoint::kSize) {
    const TrackPoint point = TrackPoint::Read(data + offset);
    // Tested before the point is written, so the point after a gap opens the new segment.
    if (TrackPoint::StartsSegment(previousTime, point.time))
      std::fputs("</trkseg><trkseg>\n", out);
    previousTime = point.time;
    WritePoint(out, point);
  }
  std::fputs("</trkseg>\n</trk>\n", out);
}

void WriteGpxTrackPrologue(std::FILE* out) {
  std::fputs(kPrologue, out);
}

void WriteGpxTrackEnd(std::FILE* out) {
  std::fputs("</gpx>\n", out);
}
