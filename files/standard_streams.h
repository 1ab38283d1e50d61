#pragma once

#include <cstdio>

#include "files/whole_file.h"

// Standard input and output as the file "-" of the command line.

// Bytes pass the stream unchanged from now on (on Windows, where a stream
// in text mode changes line ends; elsewhere nothing to do).
void UseBinaryMode(std::FILE* stream);

// Standard input is read through SpooledInput (spooled_input.h).
