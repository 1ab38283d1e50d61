#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "db/row_statements.h"
#include "gdal/igo_layer.h"

// The number of tracks that mode t writes (rows with DATA), or of their
// points, counted by SQLite without reading the points; -1 after an error
// (reported).
GIntBig CountTracks(IgoDataset& dataset, bool points);

// The rows of the track table that mode t writes (those with DATA), in
// ascending ID order, one at a time.
class IgoTrackWalk {
 public:
  // The next track: its row ID and its points' bytes. False at the end or
  // after an error (reported).
  bool Next(IgoDataset& dataset, std::int32_t& id, std::vector<std::uint8_t>& data);
  void Restart() {
    rows_.Close();
    started_ = false;
  }

 private:
  DataCursor rows_;
  bool started_ = false;
};

// The layer tracks: one MultiLineString per recorded track, one line per
// segment of mode t's GPX (a new one where the recording skips more than 2
// seconds). FID = the row ID.
class IgoTrackLayer final : public IgoLayer {
 public:
  enum Field { kStartTime = 0, kEndTime = 1, kPointCount = 2 };

  explicit IgoTrackLayer(IgoDataset& dataset);
  int TestCapability(const char* capability) override;
  GIntBig GetFeatureCount(int force = TRUE) override;

 protected:
  OGRFeature* ReadNext() override;
  void Restart() override { walk_.Restart(); }

 private:
  IgoTrackWalk walk_;
  std::vector<std::uint8_t> data_;
};

// The layer track_points: every point of every track, with the fields of
// GDAL's GPX driver: the track's FID, the segment's and the point's index
// (from 0), and the time in UTC. FIDs count the points from 0.
class IgoTrackPointLayer final : public IgoLayer {
 public:
  enum Field { kTrackFid = 0, kSegment = 1, kPoint = 2, kTime = 3 };

  explicit IgoTrackPointLayer(IgoDataset& dataset);
  int TestCapability(const char* capability) override;
  GIntBig GetFeatureCount(int force = TRUE) override;

 protected:
  OGRFeature* ReadNext() override;
  void Restart() override;

 private:
  IgoTrackWalk walk_;
  std::vector<std::uint8_t> data_;
  std::int32_t track_ = 0;
  std::size_t offset_ = 0;  // of the next point in data_
  std::int32_t previousTime_ = 0;
  std::int32_t segment_ = 0;
  std::int32_t pointInSegment_ = 0;
  GIntBig nextFid_ = 0;
};
