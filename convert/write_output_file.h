#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Writes one output file of an export safely (see output_file.h): opens the
// temporary file, lets `write` fill the stream and, when it returns true,
// puts the file in place. Returns false when anything failed: a file that
// cannot be made or written is reported as "igoconv: <error>" on standard
// error; when `write` returns false it has said why, and the temporary file
// is dropped. Either way a previous file at `path` stays as it was.
bool WriteOutputFile(const std::string& path, const std::function<bool(std::FILE*)>& write);
