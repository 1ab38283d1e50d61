#pragma once

#include <string>
#include <vector>

// The command-line arguments after the program's name, as UTF-8. On Windows
// they are read as UTF-16 from the system, so that file names beyond the
// ANSI code page arrive whole.
std::vector<std::string> ProgramArguments(int argc, char** argv);
