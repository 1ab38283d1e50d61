#pragma once

#include <string_view>

#include "files/buffered_output.h"

// Writes a UTF-16 text as the content of a KML element: UTF-8 (a valid
// surrogate pair as one four-byte sequence, any other unit in its one- to
// three-byte form), with "&", "<" and ">" written as "&amp;", "&lt;" and
// "&gt;", and a carriage return as "&#13;", which XML readers do not turn into
// a line feed. The text ends at its first zero unit.
void AppendXmlText(BufferedOutput& out, std::u16string_view text);
