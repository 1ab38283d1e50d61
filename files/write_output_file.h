#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "files/named_file.h"
#include "text/messages.h"

// Writes one output file of an export safely (see output_file.h): opens the
// temporary file, lets `write` fill the stream and, when it returns true,
// puts the file in place. Returns false when anything failed: a file that
// cannot be made or written is reported as an error through `messages`;
// when `write` returns false it has said why, and the temporary file is
// dropped. Either way a previous file at the path stays as it was.
//
// The file "-" is standard output, written straight away: a failure there
// is reported the same way, but what was written before it has gone out.
// So is a FIFO or a character device. A symbolic link is followed: the file
// it points to is replaced and the link stays. A file the user may not
// write is refused ("igo.kml is read-only: it is left as it was") before
// anything is written (see output_target.h).
// With `binary` the bytes are written as they are, else as text (the
// system's line ends).
bool WriteOutputFile(const NamedFile& file, const std::function<bool(std::FILE*)>& write,
                     Messages& messages, bool binary = false);
