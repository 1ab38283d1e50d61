#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// "LINE:COLUMN" of a byte offset in a text, both counted from 1: lines end
// at line feeds, and the column counts characters (UTF-8 sequences), not
// bytes. An offset beyond the text counts to its end.
std::string TextPosition(std::string_view text, std::size_t offset);
