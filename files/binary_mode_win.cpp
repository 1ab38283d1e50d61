/*
 * Flushes pending output under the old mode, then switches the stream.
 */
#include <fcntl.h>
#include <io.h>

#include "files/standard_streams.h"

void UseBinaryMode(std::FILE* stream) {
  std::fflush(stream);
  _setmode(_fileno(stream), _O_BINARY);
}
