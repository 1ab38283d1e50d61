#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// "LINE:COLUMN" of a byte offset in a document's text, both counted from 1,
// the column in characters (UTF-8 sequences), for messages.
std::string TextPosition(std::string_view text, std::size_t offset);
