#include "files/standard_streams.h"

void UseBinaryMode(std::FILE* /*stream*/) {
  // Streams carry bytes unchanged here.
}
