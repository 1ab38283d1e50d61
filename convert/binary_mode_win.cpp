/*
 * Flushes pending output first, then turns off newline translation on the stream's descriptor.
 */
#include <fcntl.h>
#include <io.h>

#include "convert/standard_streams.h"

void UseBinaryMode(std::FILE* stream) {
  std::fflush(stream);
  _setmode(_fileno(stream), _O_BINARY);
}
