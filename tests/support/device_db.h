#pragma once

// A device-like igo.db and the rows of its POI tables, for the tests of
// mode e as an update: fields away from the defaults of new records, sparse
// row IDs, hidden and deleted POIs, an empty group.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/poi_label.h"

namespace testsupport {

// One row as stored.
struct Row {
  std::int64_t id = 0;
  std::int64_t f1 = 0;
  std::int64_t f2 = 0;
  std::optional<std::vector<std::uint8_t>> hdr;
  std::vector<std::uint8_t> data;
  bool operator==(const Row&) const = default;
};

// Every row of `table`, by ID.
std::map<std::int64_t, Row> ReadRows(const std::string& path, const char* table);

PoiLabel Decoded(const Row& row);

// A POI as the device writes it: fields away from the defaults of a new
// record, a row ID in the record that is not the row's, padding that is not
// zero.
std::vector<std::uint8_t> DeviceLabel(std::int32_t group, std::u16string name,
                                      std::optional<std::u16string> description,
                                      std::int32_t longitude, std::int32_t latitude,
                                      std::uint32_t flags = 0x18);

// A group as the device writes it, with header byte 5.
std::vector<std::uint8_t> DeviceGroup(std::u16string name);

// Groups 4 "Restaurants", 9 "Leere Gruppe" (empty), 12 "Museen", 30 " Nur
// versteckt" (holding only a hidden POI); POIs with sparse row IDs, hidden
// and deleted ones, positions that 6 decimals do not give back, a
// description with a line break, one with a CR, one absent, texts with white
// space in front (which XML readers skip).
void WriteDeviceDb(const std::string& path);

// `text` with the first `from` replaced by `to` (a failure when it is not there).
std::string Replaced(std::string text, const std::string& from, const std::string& to);

// The whole placemark block of mode d's file whose name is `name`.
std::string PlacemarkOf(const std::string& kml, const std::string& name);

}  // namespace testsupport
