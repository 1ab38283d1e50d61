#include "app/driver.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/globals.h"
#include "convert/conversions.h"

namespace {

constexpr const char* kUsage =
    "Usage: %s [d|e|t]\n"
    "  d: decode iGO.db file into iGO.kml\n"
    "  e: encode iGO.kml into exising iGO.db\n"
    "  t: export tracks from iGO.db to iGO.gpx";

}  // namespace

int RunDriver(int argc, char** argv) {
  const char mode = argc >= 2 && argv[1] != nullptr ? argv[1][0] : '\0';
  if (mode != 'd' && mode != 'e' && mode != 't') {
    std::printf(kUsage, argc >= 1 && argv[0] != nullptr ? argv[0] : "");
    return 1;
  }

  if (gDatabase.Open(u"igo.db") != 0) {
    std::fprintf(stderr, "igoconv: cannot open igo.db: %s\n", gDatabase.ErrorMessage().c_str());
    return 1;
  }
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  int result = 0;
  switch (mode) {
    case 'e':
      result = EncodeFromKml();
      break;
    case 'd':
      result = DecodeToKml();
      break;
    default:
      result = ExportTracks();
      break;
  }
  std::fflush(stdout);
  return result != 0 ? 0 : 1;
}
