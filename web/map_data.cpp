/*
 * Reads the groups, POIs and tracks of a database into memory and describes them for the page.
 * Load fills everything in one pass: the groups come first, because AddPoi checks each POI's group
 * index against them and counts the POI there. POIs end up in parallel columns with their texts
 * joined in one string, and track points in one array that the tracks' segments refer to by index.
 * The status line and the JSON texts are built from this data alone, without the database.
 */
#include "web/map_data.h"

#include "codec/label_export_fields.h"
#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "codec/track_point.h"
#include "db/tables.h"
#include "db/transaction.h"
#include "gpx/gpx_track_writer.h"
#include "pois/load_notes.h"
#include "text/utf.h"
#include "web/json_text.h"

// Returns 0, or the status of the first step that failed. After a failure the object may hold part
// of the data, which igoconv_load throws away.
int MapData::Load(PoiDatabase& database) {
  *this = MapData();
  // One transaction spans the three reads, so that group indexes are compared with groups of the
  // same state of the database.
  Transaction snapshot(database);
  if (const int status = snapshot.Begin(); status != 0)
    return status;
  int status = database.ReadTableData(
      kGroupTable, [this](std::int32_t id, const std::uint8_t* data, std::int32_t size) {
        // Gives ReadData an address to work with when the row's data pointer is null.
        static const std::uint8_t kNothing = 0;
        PoiGroup group;
        group.ReadData(data != nullptr ? data : &kNothing, static_cast<std::uint32_t>(size));
        // Every row takes a place, even one without a name: POIs refer to a group by its position
        // here, not by its row ID.
        Group& added = groups_.emplace_back();
        added.rowId = id;
        if (group.name)
          added.name = Utf16ToUtf8(*group.name);
      });
  if (status != 0)
    return status;
  std::int64_t rows = 0;
  // The count only sizes the arrays in advance; if it fails, loading goes on and they grow as
  // needed.
  if (database.CountRows(kLabelTable, rows) == 0) {
    for (auto& column : columns_) column.reserve(static_cast<std::size_t>(rows));
    textEnds_.reserve(2 * static_cast<std::size_t>(rows));
  }
  LabelExportFields label;  // read in place: no heap block per POI
  status = database.ReadTableData(
      kLabelTable, [this, &label](std::int32_t id, const std::uint8_t* data, std::int32_t size) {
        label.Read(data, static_cast<std::uint32_t>(size));
        AddPoi(id, label);
      });
  if (status != 0)
    return status;
  return database.ReadTableData(
      kTrackTable, [this](std::int32_t id, const std::uint8_t* data, std::int32_t size) {
        // Mode t writes a track for every row with points.
        if (data != nullptr && size > 0)
          AddTrack(id, data, static_cast<std::uint32_t>(size));
      });
}

void MapData::AddPoi(std::int32_t rowId, const LabelExportFields& label) {
  std::int32_t state = 0;
  const bool ofGroup =
      label.groupIndex >= 0 && label.groupIndex < static_cast<std::int32_t>(groups_.size());
  if (!ofGroup)
    state |= kGroupMissing;
  // Deleted wins over hidden: a POI with both flags gets only the deleted bit.
  if ((label.flags & PoiLabel::kDeletedFlag) != 0)
    state |= kDeleted;
  else if ((label.flags & PoiLabel::kHiddenFlag) != 0)
    state |= kHidden;
  if (!label.name.view)
    state |= kNoName;
  if (!label.description.view)
    state |= kNoDescription;
  // Counted as mode d counts what it leaves out.
  if (!ofGroup) {
    // Such a POI is counted here alone, even when it is hidden or deleted; its state still carries
    // that bit.
    ++ofMissingGroups_;
  } else {
    Group& group = groups_[static_cast<std::size_t>(label.groupIndex)];
    if ((state & kDeleted) != 0) {
      ++group.deleted;
      ++deleted_;
    } else if ((state & kHidden) != 0) {
      ++group.hidden;
      ++hidden_;
    } else {
      ++group.shown;
      ++shown_;
    }
  }
  columns_[kRowId].push_back(rowId);
  columns_[kGroup].push_back(label.groupIndex);
  columns_[kLongitude].push_back(label.longitude);
  columns_[kLatitude].push_back(label.latitude);
  columns_[kState].push_back(state);
  if (label.name.view)
    texts_ += Utf16ToUtf8(*label.name.view);
  // Each POI adds two ends, name then description, and a text starts where the previous one ended.
  // "Cafe" and "Bar" give 4 and 7; a next POI with no name and "Inn" gives 7 and 10. A missing
  // text looks like an empty one here, so the state bits tell them apart.
  textEnds_.push_back(static_cast<std::uint32_t>(texts_.size()));
  if (label.description.view)
    texts_ += Utf16ToUtf8(*label.description.view);
  textEnds_.push_back(static_cast<std::uint32_t>(texts_.size()));
}

void MapData::AddTrack(std::int32_t rowId, const std::uint8_t* data, std::uint32_t size) {
  Track& track = tracks_.emplace_back();
  track.rowId = rowId;
  std::int32_t previousTime = 0;
  std::int32_t lastTime = -1;
  // Bytes at the end that do not fill a whole point are ignored.
  for (std::size_t offset = 0; offset + TrackPoint::kSize <= size; offset += TrackPoint::kSize) {
    const TrackPoint point = TrackPoint::Read(data + offset);
    // Counts points, not array elements, and runs on across tracks: six stored values make the
    // next index 3.
    const auto index = static_cast<std::uint32_t>(trackPoints_.size() / 2);
    // The first point opens a segment whatever its time. Five points after ten of earlier tracks,
    // with a break before the fourth, give [10,3] and [13,2].
    if (track.segments.empty() || TrackPoint::StartsSegment(previousTime, point.time))
      track.segments.emplace_back(index, 0);
    ++track.segments.back().second;
    if (offset == 0)
      track.start = TrackPointTime(point.time);
    previousTime = point.time;
    lastTime = point.time;
    trackPoints_.push_back(point.longitude);
    trackPoints_.push_back(point.latitude);
  }
  track.end = TrackPointTime(lastTime);
}

std::string MapData::StatusLine() const {
  std::string line = Counted(shown_, "POI", "POIs") + " in " +
                     Counted(static_cast<std::int32_t>(groups_.size()), "group", "groups") + ", " +
                     Counted(static_cast<std::int32_t>(tracks_.size()), "track", "tracks");
  if (hidden_ > 0 || deleted_ > 0)
    line += "; " + HiddenAndDeleted(hidden_, deleted_);
  if (ofMissingGroups_ > 0)
    line += "; " + Counted(ofMissingGroups_, "POI of a missing group", "POIs of a missing group");
  return line;
}

std::string MapData::GroupsJson() const {
  std::string json = "[";
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    const Group& group = groups_[i];
    if (i != 0)
      json += ',';
    json += "{\"index\":" + std::to_string(i) + ",\"rowId\":" + std::to_string(group.rowId) +
            ",\"name\":";
    AppendJsonStringOrNull(json, group.name);
    json += ",\"shown\":" + std::to_string(group.shown) +
            ",\"hidden\":" + std::to_string(group.hidden) +
            ",\"deleted\":" + std::to_string(group.deleted) + '}';
  }
  return json + ']';
}

std::string MapData::TracksJson() const {
  std::string json = "[";
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    const Track& track = tracks_[i];
    if (i != 0)
      json += ',';
    json += "{\"rowId\":" + std::to_string(track.rowId) + ",\"start\":";
    // An empty time becomes null rather than an empty string.
    AppendJsonStringOrNull(json, track.start.empty() ? std::nullopt : std::optional(track.start));
    json += ",\"end\":";
    AppendJsonStringOrNull(json, track.end.empty() ? std::nullopt : std::optional(track.end));
    json += ",\"segments\":[";
    for (std::size_t s = 0; s < track.segments.size(); ++s) {
      if (s != 0)
        json += ',';
      json += '[' + std::to_string(track.segments[s].first) + ',' +
              std::to_string(track.segments[s].second) + ']';
    }
    json += "]}";
  }
  return json + ']';
}
