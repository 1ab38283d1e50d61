// The driver IGO: registration as a GDAL plugin, and the test that tells
// igo.db from every other file.

#include <algorithm>
#include <cstring>

#include <gdal_priv.h>

#include "db/tables.h"
#include "gdal/igo_dataset.h"

namespace {

constexpr const char* kDriverName = "IGO";

bool Holds(const GDALOpenInfo& info, const char* text) {
  const auto* begin = reinterpret_cast<const char*>(info.pabyHeader);
  const auto* end = begin + info.nHeaderBytes;
  return std::search(begin, end, text, text + std::strlen(text)) != end;
}

// A SQLite 3 database whose schema names one of the device's tables. The
// schema starts on the first page: when that page names a table, or is the
// whole schema (a leaf page) and names none, the answer is sure; when the
// schema goes on to other pages, Open asks SQLite.
int Identify(GDALOpenInfo* info) {
  static constexpr char kHeader[] = "SQLite format 3";  // with its zero byte
  if (info->fpL == nullptr || info->nHeaderBytes < 101 ||
      std::memcmp(info->pabyHeader, kHeader, sizeof kHeader) != 0)
    return FALSE;
  // Only files that SQLite itself opens (no /vsi paths).
  if (STARTS_WITH(info->pszFilename, "/vsi"))
    return FALSE;
  const GByte* id = info->pabyHeader + 68;
  if (std::memcmp(id, "GPKG", 4) == 0 || std::memcmp(id, "GP10", 4) == 0 ||
      std::memcmp(id, "GP11", 4) == 0)
    return FALSE;
  const unsigned stored = info->pabyHeader[16] << 8 | info->pabyHeader[17];
  const int pageSize = stored == 1 ? 65536 : static_cast<int>(stored);
  info->TryToIngest(pageSize);
  if (Holds(*info, kGroupTable) || Holds(*info, kLabelTable) || Holds(*info, kTrackTable))
    return TRUE;
  constexpr GByte kLeafTablePage = 0x0D;
  return info->nHeaderBytes >= pageSize && info->pabyHeader[100] == kLeafTablePage
             ? FALSE
             : GDAL_IDENTIFY_UNKNOWN;
}

GDALDataset* Open(GDALOpenInfo* info) {
  if ((info->nOpenFlags & GDAL_OF_VECTOR) == 0 || Identify(info) == FALSE)
    return nullptr;
  return IgoDataset::Open(info->pszFilename, info->eAccess == GA_Update).release();
}

// The driver is tried before GDAL's SQLite and GeoPackage drivers, which
// would otherwise open igo.db as tables of raw records: registered after
// them (a program that loads plugins late), it moves them behind it.
void MoveBehind(GDALDriverManager& manager, const char* name) {
  GDALDriver* other = manager.GetDriverByName(name);
  if (other == nullptr)
    return;
  manager.DeregisterDriver(other);
  manager.RegisterDriver(other);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void GDALRegister_IGO() {
  if (!GDAL_CHECK_VERSION("IGO driver"))
    return;
  if (GDALGetDriverByName(kDriverName) != nullptr)
    return;
  auto* driver = new GDALDriver();
  driver->SetDescription(kDriverName);
  driver->SetMetadataItem(GDAL_DCAP_VECTOR, "YES");
  driver->SetMetadataItem(GDAL_DMD_LONGNAME,
                          "iGO navigation database (igo.db): POIs, POI groups and tracks");
  driver->SetMetadataItem(GDAL_DMD_EXTENSIONS, "db");
  driver->SetMetadataItem(GDAL_DCAP_NONSPATIAL, "YES");
  driver->SetMetadataItem(GDAL_DMD_SUPPORTED_SQL_DIALECTS, "OGRSQL SQLITE");
  driver->pfnIdentify = Identify;
  driver->pfnOpen = Open;
  GDALDriverManager& manager = *GetGDALDriverManager();
  manager.RegisterDriver(driver);
  MoveBehind(manager, "SQLite");
  MoveBehind(manager, "GPKG");
}

extern "C" __attribute__((visibility("default"))) void GDALRegisterMe() {
  GDALRegister_IGO();
}
