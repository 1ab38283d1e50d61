// The driver IGO: registration as a GDAL plugin, and the test that tells
// igo.db from every other file.

#include <cstring>

#include <gdal_priv.h>

#include "gdal/igo_dataset.h"

namespace {

constexpr const char* kDriverName = "IGO";

// A SQLite 3 database that is not a GeoPackage: the header string, and no
// GeoPackage application ID. Which tables it holds, Open tells.
int Identify(GDALOpenInfo* info) {
  static constexpr char kHeader[] = "SQLite format 3";  // with its zero byte
  if (info->fpL == nullptr || info->nHeaderBytes < 100 ||
      std::memcmp(info->pabyHeader, kHeader, sizeof kHeader) != 0)
    return FALSE;
  // Only files that SQLite itself opens (no /vsi paths).
  if (STARTS_WITH(info->pszFilename, "/vsi"))
    return FALSE;
  const GByte* id = info->pabyHeader + 68;
  if (std::memcmp(id, "GPKG", 4) == 0 || std::memcmp(id, "GP10", 4) == 0 ||
      std::memcmp(id, "GP11", 4) == 0)
    return FALSE;
  return TRUE;
}

GDALDataset* Open(GDALOpenInfo* info) {
  if ((info->nOpenFlags & GDAL_OF_VECTOR) == 0 || !Identify(info))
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
