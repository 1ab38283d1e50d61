/*
 * Turns the rows of the track table, each a run of fixed-size points, into features in two ways:
 * one multi-line per row, or one point feature per point. Both layers take rows from an
 * IgoTrackWalk, which copies the bytes into the layer's data_, and both split them with
 * TrackPoint::StartsSegment, so segment n of the point layer is line n of the track's geometry.
 * Without filters, the counts come from CountTracks, which asks the database instead of building
 * features.
 */
#include "gdal/igo_track_layers.h"

#include <span>

#include "codec/fixed_point.h"
#include "codec/track_point.h"
#include "db/tables.h"
#include "gdal/igo_dataset.h"

bool IgoTrackWalk::Next(IgoDataset& dataset, std::int32_t& id, std::vector<std::uint8_t>& data) {
  if (!started_) {
    // Set first, so that a missing table or a failed open is met once; later calls end at the
    // unopened cursor until a restart.
    started_ = true;
    bool exists = false;
    if (dataset.database().HasTable(kTrackTable, exists) != 0) {
      dataset.Failed("cannot read the tracks");
      return false;
    }
    if (!exists)
      return false;
    if (rows_.Open(dataset.database(), kTrackTable) != SQLITE_OK) {
      dataset.Failed("cannot read the tracks");
      rows_.Close();
      return false;
    }
  }
  if (!rows_)
    return false;
  std::span<const std::uint8_t> bytes;
  while (true) {
    const int status = rows_.Next(id, bytes);
    if (status != SQLITE_ROW) {
      if (status != SQLITE_DONE)
        dataset.Failed("cannot read the tracks");
      return false;
    }
    if (bytes.empty())
      continue;  // mode t writes no track for a row without points' bytes
    // A copy, because the point layer goes on reading these bytes over many later calls.
    data.assign(bytes.begin(), bytes.end());
    return true;
  }
}

GIntBig CountTracks(IgoDataset& dataset, bool points) {
  bool exists = false;
  if (dataset.database().HasTable(kTrackTable, exists) != 0) {
    dataset.Failed("cannot read the tracks");
    return -1;
  }
  if (!exists)
    return 0;
  std::int64_t count = 0;
  // Rows are counted only when they have data, to agree with the walk, which passes over empty
  // ones.
  const int status = points ? dataset.database().CountDataUnits(
                                  kTrackTable, static_cast<std::int32_t>(TrackPoint::kSize), count)
                            : dataset.database().CountRowsWithData(kTrackTable, count);
  if (status != SQLITE_OK) {
    dataset.Failed("cannot read the tracks");
    return -1;
  }
  return count;
}

namespace {

// Counts fast without filters, otherwise by reading the features.
int CanCountFast(const char* capability, const OGRGeometry* spatialFilter, const void* query) {
  return EQUAL(capability, OLCFastFeatureCount) && spatialFilter == nullptr && query == nullptr;
}

}  // namespace

int IgoTrackLayer::TestCapability(const char* capability) {
  return CanCountFast(capability, m_poFilterGeom, m_poAttrQuery) ||
         IgoLayer::TestCapability(capability);
}

GIntBig IgoTrackLayer::GetFeatureCount(int force) {
  if (m_poFilterGeom != nullptr || m_poAttrQuery != nullptr)
    return OGRLayer::GetFeatureCount(force);
  return CountTracks(dataset_, false);
}

int IgoTrackPointLayer::TestCapability(const char* capability) {
  return CanCountFast(capability, m_poFilterGeom, m_poAttrQuery) ||
         IgoLayer::TestCapability(capability);
}

GIntBig IgoTrackPointLayer::GetFeatureCount(int force) {
  if (m_poFilterGeom != nullptr || m_poAttrQuery != nullptr)
    return OGRLayer::GetFeatureCount(force);
  return CountTracks(dataset_, true);
}

IgoTrackLayer::IgoTrackLayer(IgoDataset& dataset)
    : IgoLayer(dataset, "tracks", wkbMultiLineString) {
  OGRFieldDefn start("start_time", OFTDateTime);
  definition_->AddFieldDefn(&start);
  OGRFieldDefn end("end_time", OFTDateTime);
  definition_->AddFieldDefn(&end);
  OGRFieldDefn count("point_count", OFTInteger);
  definition_->AddFieldDefn(&count);
}

OGRFeature* IgoTrackLayer::ReadNext() {
  std::int32_t id = 0;
  if (!walk_.Next(dataset_, id, data_))
    return nullptr;
  auto* lines = new OGRMultiLineString();
  OGRLineString* line = nullptr;
  std::int32_t previousTime = 0;
  std::int32_t count = 0;
  // -1 stands for no point read yet; SetUtcTime turns it into a null field.
  std::int32_t firstTime = -1;
  std::int32_t lastTime = -1;
  // Only whole points are read: a row with the bytes of two and a half points gives two. A row too
  // short for one point still becomes a feature, with an empty geometry, null times and a count of
  // 0.
  for (std::size_t offset = 0; offset + TrackPoint::kSize <= data_.size();
       offset += TrackPoint::kSize) {
    const TrackPoint point = TrackPoint::Read(data_.data() + offset);
    // The first point opens a line whatever its time is, since previousTime holds no real time
    // yet.
    if (line == nullptr || TrackPoint::StartsSegment(previousTime, point.time)) {
      if (line != nullptr)
        lines->addGeometryDirectly(line);
      line = new OGRLineString();
    }
    previousTime = point.time;
    line->addPoint(point.longitude / kUnitsPerDegree, point.latitude / kUnitsPerDegree);
    // Start and end are the times of the first and last points as stored, not the smallest and
    // largest.
    if (count == 0)
      firstTime = point.time;
    lastTime = point.time;
    ++count;
  }
  // The loop hands a line over only when the next one starts, so the last is still to be added;
  // the collection then owns it.
  if (line != nullptr)
    lines->addGeometryDirectly(line);
  lines->assignSpatialReference(wgs84_);
  auto* feature = new OGRFeature(definition_);
  feature->SetFID(id);
  feature->SetGeometryDirectly(lines);
  SetUtcTime(*feature, kStartTime, firstTime);
  SetUtcTime(*feature, kEndTime, lastTime);
  feature->SetField(kPointCount, count);
  return feature;
}

IgoTrackPointLayer::IgoTrackPointLayer(IgoDataset& dataset)
    : IgoLayer(dataset, "track_points", wkbPoint) {
  OGRFieldDefn track("track_fid", OFTInteger);
  definition_->AddFieldDefn(&track);
  OGRFieldDefn segment("track_seg_id", OFTInteger);
  definition_->AddFieldDefn(&segment);
  OGRFieldDefn point("track_seg_point_id", OFTInteger);
  definition_->AddFieldDefn(&point);
  OGRFieldDefn time("time", OFTDateTime);
  definition_->AddFieldDefn(&time);
}

// Clearing the bytes makes the next ReadNext fetch a row, and restarting the FIDs gives each point
// the same FID in every pass over an unchanged table.
void IgoTrackPointLayer::Restart() {
  walk_.Restart();
  data_.clear();
  offset_ = 0;
  nextFid_ = 0;
}

OGRFeature* IgoTrackPointLayer::ReadNext() {
  // A loop rather than a single test, because a row may be too short for even one point; such rows
  // are passed over. The numbering within a track starts again with each row fetched.
  while (offset_ + TrackPoint::kSize > data_.size()) {
    if (!walk_.Next(dataset_, track_, data_))
      return nullptr;
    offset_ = 0;
    previousTime_ = 0;
    segment_ = 0;
    pointInSegment_ = 0;
  }
  const TrackPoint point = TrackPoint::Read(data_.data() + offset_);
  // Offset 0 is the row's first point, which belongs to segment 0 however its time compares with
  // the reset previousTime_.
  if (offset_ != 0 && TrackPoint::StartsSegment(previousTime_, point.time)) {
    ++segment_;
    pointInSegment_ = 0;
  }
  offset_ += TrackPoint::kSize;
  previousTime_ = point.time;
  auto* feature = new OGRFeature(definition_);
  // FIDs run on across tracks in walk order: after a track of 3 points, the next track's first
  // point has FID 3 but point number 0. Points that a filter rejects later use up their FID too,
  // so filters do not shift the others.
  feature->SetFID(nextFid_++);
  feature->SetField(kTrackFid, track_);
  feature->SetField(kSegment, segment_);
  feature->SetField(kPoint, pointInSegment_++);
  SetUtcTime(*feature, kTime, point.time);
  SetPoint(*feature, point.longitude / kUnitsPerDegree, point.latitude / kUnitsPerDegree);
  return feature;
}
