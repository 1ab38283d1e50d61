#include "support/device_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "codec/poi_group.h"
#include "db/tables.h"
#include "support/test_support.h"

namespace testsupport {

std::map<std::int64_t, Row> ReadRows(const std::string& path, const char* table) {
  RawDb raw(path);
  std::map<std::int64_t, Row> rows;
  sqlite3_stmt* statement = nullptr;
  const std::string sql = std::string("select ID, F1, F2, HDR, DATA from ") + table;
  EXPECT_EQ(sqlite3_prepare_v2(raw.handle(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    Row row;
    row.id = sqlite3_column_int64(statement, 0);
    row.f1 = sqlite3_column_int64(statement, 1);
    row.f2 = sqlite3_column_int64(statement, 2);
    const auto blob = [&](int column) {
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
      return std::vector<std::uint8_t>(bytes, bytes + sqlite3_column_bytes(statement, column));
    };
    if (sqlite3_column_type(statement, 3) != SQLITE_NULL)
      row.hdr = blob(3);
    row.data = blob(4);
    rows[row.id] = row;
  }
  sqlite3_finalize(statement);
  return rows;
}

PoiLabel Decoded(const Row& row) {
  PoiLabel label;
  label.ReadData(row.data.data(), static_cast<std::uint32_t>(row.data.size()));
  return label;
}

// A POI as the device writes it: fields away from the defaults of a new
// record, a row ID in the record that is not the row's, padding that is not
// zero.
std::vector<std::uint8_t> DeviceLabel(std::int32_t group, std::u16string name,
                                      std::optional<std::u16string> description,
                                      std::int32_t longitude, std::int32_t latitude,
                                      std::uint32_t flags) {
  PoiLabel label;
  label.headByte = 3;
  label.attrByte = 9;
  label.randomValue = 0x12345678;
  label.columnF2 = 77;
  label.attr1 = 5;
  label.rowId = 4242;
  label.groupIndex = group;
  label.flags = flags;
  label.longitude = longitude;
  label.latitude = latitude;
  label.attr2 = 0x2000;
  label.attr3 = 6;
  label.name = std::move(name);
  label.description = std::move(description);
  std::vector<std::uint8_t> buffer(4096, 0xEE);
  buffer.resize(static_cast<std::size_t>(label.WriteData(buffer.data(), 4096)));
  return buffer;
}

// A group as the device writes it, with header byte 5.
std::vector<std::uint8_t> DeviceGroup(std::u16string name) {
  PoiGroup group;
  group.InitNew(std::move(name));
  group.randomValue = 0xCAFE;
  group.flags = 0x30;
  group.attr1 = 3;
  group.rowId = 99;
  group.columnF2 = 12;
  group.attrByte = 7;
  std::vector<std::uint8_t> buffer(4096, 0xDD);
  buffer.resize(static_cast<std::size_t>(group.WriteData(buffer.data(), 4096)));
  buffer[4] = 5;
  return buffer;
}

// Sparse row IDs, an empty group, a group holding only a hidden POI, hidden
// and deleted POIs, positions that 6 decimals do not give back, a
// description with a line break, one with a CR, one absent, texts with white
// space in front (which XML readers skip).
void WriteDeviceDb(const std::string& path) {
  RawDb raw(path);
  raw.CreateTable(kGroupTable);
  raw.CreateTable(kLabelTable);
  raw.Insert(kGroupTable, 4, 0, 12, std::vector<std::uint8_t>{0xAB}, DeviceGroup(u"Restaurants"));
  raw.Insert(kGroupTable, 9, 0, 12, std::nullopt, DeviceGroup(u"Leere Gruppe"));
  raw.Insert(kGroupTable, 12, 0, 12, std::nullopt, DeviceGroup(u"Museen"));
  raw.Insert(kGroupTable, 30, 0, 12, std::nullopt, DeviceGroup(u" Nur versteckt"));
  const std::vector<std::uint8_t> hdr{1, 2, 3};
  raw.Insert(kLabelTable, 7, 0, 77, hdr,
             DeviceLabel(0, u"Gundel", u"Restaurant im Stadtw\u00E4ldchen", 160038917, 398589955));
  raw.Insert(kLabelTable, 8, 0, 77, std::nullopt,
             DeviceLabel(0, u"K\u00E1d\u00E1r", std::nullopt, -31064071, -339214337));
  raw.Insert(kLabelTable, 15, 0, 77, hdr,
             DeviceLabel(0, u"Versteckt", u"", 1000003, 2000007, 0x1A));
  raw.Insert(kLabelTable, 16, 0, 77, hdr, DeviceLabel(0, u"Gel\u00F6scht", u"", 5, 6, 0x1C));
  raw.Insert(kLabelTable, 23, 2, 77, hdr,
             DeviceLabel(2, u"Burg", u"Zeile 1\nZeile 2", 137363461, 404357129));
  raw.Insert(kLabelTable, 24, 2, 77, std::nullopt,
             DeviceLabel(2, u"Wagen", u"CR\rhier", 137000001, -404000003));
  raw.Insert(kLabelTable, 25, 2, 77, std::nullopt, DeviceLabel(2, u"Doppelt", u"", 1, 2));
  raw.Insert(kLabelTable, 27, 2, 77, std::nullopt,
             DeviceLabel(2, u"  Vorne frei", u"\n\tEinger\u00FCckt", -7, -8));
  raw.Insert(kLabelTable, 40, 3, 77, hdr, DeviceLabel(3, u"Im Keller", u"", 7, 8, 0x0A));
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

// The whole placemark block of mode d's file whose name is `name`.
std::string PlacemarkOf(const std::string& kml, const std::string& name) {
  const std::size_t named = kml.find("<name>" + name + "</name>");
  EXPECT_NE(named, std::string::npos) << name;
  const std::size_t start = kml.rfind("    <Placemark>\n", named);
  const std::size_t end = kml.find("</Placemark>\n", named) + 13;
  return kml.substr(start, end - start);
}

}  // namespace testsupport
