#pragma once

#include <string>
#include <string_view>

// A file name as messages show it, so that one message stays one line of
// readable text: control characters are written as escapes ("\n", "\t",
// "\r", else "\x1B", a C1 control as its two bytes "\xC2\x9B"), and so is
// each byte that is not part of a valid UTF-8
// character ("\xFF"). Every other character is kept as it is.
std::string ShownName(std::string_view name);
