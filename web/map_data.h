#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/label_export_fields.h"
#include "db/poi_database.h"

// What the page's map shows of igo.db: every group, every row of the POI
// table (hidden and deleted POIs too, marked) and every track split into
// the segments of mode t, read in one read transaction. The POIs are held
// column by column, so that the page takes them in bulk.
class MapData {
 public:
  struct Group {
    std::int32_t rowId = 0;
    std::optional<std::string> name;  // UTF-8
    std::int32_t shown = 0;           // POIs that mode d writes
    std::int32_t hidden = 0;
    std::int32_t deleted = 0;
  };

  // The state bits of a POI.
  static constexpr std::int32_t kHidden = 1;
  static constexpr std::int32_t kDeleted = 2;
  static constexpr std::int32_t kGroupMissing = 4;  // its group index names no group
  static constexpr std::int32_t kNoName = 8;
  static constexpr std::int32_t kNoDescription = 16;

  // The columns of the POIs, one value per row of the table in ID order.
  enum Column { kRowId, kGroup, kLongitude, kLatitude, kState, kColumns };

  struct Track {
    std::int32_t rowId = 0;
    std::string start;  // the times mode t writes, or empty
    std::string end;
    // The first point and the number of points of each segment.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> segments;
  };

  // 0, or the status of the read that failed (after which the data is
  // partial); a missing table reads as an empty one.
  int Load(PoiDatabase& database);

  std::size_t GroupCount() const { return groups_.size(); }
  std::int32_t PoiCount() const { return static_cast<std::int32_t>(columns_[kRowId].size()); }
  const std::int32_t* PoiColumn(Column column) const { return columns_[column].data(); }
  // The names and descriptions in UTF-8, one after the other; ends[2i] is
  // where the name of POI i ends, ends[2i+1] its description.
  const std::string& Texts() const { return texts_; }
  const std::vector<std::uint32_t>& TextEnds() const { return textEnds_; }
  // The points of every track: longitude and latitude (degrees * 2^23)
  // in pairs.
  const std::vector<std::int32_t>& TrackPoints() const { return trackPoints_; }

  // "12 POIs in 3 groups, 2 tracks", then what mode d leaves out:
  // "; 1 hidden POI and 2 deleted POIs", "; 3 POIs of a missing group".
  std::string StatusLine() const;
  std::string GroupsJson() const;
  std::string TracksJson() const;

 private:
  void AddPoi(std::int32_t rowId, const LabelExportFields& label);
  void AddTrack(std::int32_t rowId, const std::uint8_t* data, std::uint32_t size);

  std::vector<Group> groups_;
  std::vector<std::int32_t> columns_[kColumns];
  std::string texts_;
  std::vector<std::uint32_t> textEnds_;
  std::vector<Track> tracks_;
  std::vector<std::int32_t> trackPoints_;
  std::int32_t shown_ = 0, hidden_ = 0, deleted_ = 0, ofMissingGroups_ = 0;
};
