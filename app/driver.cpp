#include "app/driver.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>

#include "app/globals.h"
#include "convert/conversions.h"

namespace {

constexpr const char* kUsage =
    "Usage: %s [d|e|t]\n"
    "  d: decode iGO.db file into iGO.kml\n"
    "  e: encode iGO.kml into exising iGO.db\n"
    "  t: export tracks from iGO.db to iGO.gpx";

// Opens igo.db, which must exist: a database created here would hold none
// of the device's data. The exports only read it.
bool OpenDatabase(PoiDatabase& database, char mode) {
  // SQLite takes an empty file for an empty database, which would fare as
  // badly as one created here.
  std::error_code sizeError;
  if (std::filesystem::is_regular_file("igo.db", sizeError) &&
      std::filesystem::file_size("igo.db", sizeError) == 0 && !sizeError) {
    std::fprintf(stderr, "igoconv: igo.db: empty file, not a database of the device\n");
    return false;
  }
  const OpenMode openMode = mode == 'e' ? OpenMode::kReadWrite : OpenMode::kReadOnly;
  const int status = database.Open(u"igo.db", openMode);
  if (status == 0)
    return true;
  std::error_code error;
  if (status == SQLITE_CANTOPEN && !std::filesystem::exists("igo.db", error) && !error)
    std::fprintf(stderr, "igoconv: igo.db: no such file\n");
  else if (status == SQLITE_NOTADB)
    std::fprintf(stderr, "igoconv: igo.db: not an SQLite database\n");
  else
    std::fprintf(stderr, "igoconv: cannot open igo.db: %s\n", database.ErrorMessage().c_str());
  return false;
}

int RunMode(char mode) {
  if (!OpenDatabase(gDatabase, mode))
    return 1;
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  int result = 0;
  switch (mode) {
    case 'e':
      result = EncodeFromKml(gDatabase, gGroups);
      break;
    case 'd':
      result = DecodeToKml(gDatabase, gGroups);
      break;
    default:
      result = ExportTracks(gDatabase);
      break;
  }
  std::fflush(stdout);
  return result != 0 ? 0 : 1;
}

}  // namespace

int RunDriver(int argc, char** argv) {
  const char mode = argc >= 2 && argv[1] != nullptr ? argv[1][0] : '\0';
  if (mode != 'd' && mode != 'e' && mode != 't') {
    std::printf(kUsage, argc >= 1 && argv[0] != nullptr ? argv[0] : "");
    return 1;
  }
  // Running out of memory ends the run with one line. Every resource is
  // released on the way out: an open transaction is rolled back and an
  // unfinished output file is discarded, so igo.db and the previous output
  // stay as they were.
  try {
    return RunMode(mode);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "igoconv: out of memory\n");
    return 1;
  }
}
