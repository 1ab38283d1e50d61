#include <cstdio>

#include "convert/conversions.h"

int DecodeToKml() {
  std::fprintf(stderr, "igoconv: mode d is not built yet\n");
  return 0;
}
