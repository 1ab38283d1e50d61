#include <cstdio>

#include "convert/conversions.h"

int EncodeFromKml() {
  std::fprintf(stderr, "igoconv: mode e is not built yet\n");
  return 0;
}
