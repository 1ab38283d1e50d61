#pragma once

#include <string>
#include <string_view>

// UTF-16 to UTF-8: one to three bytes per unit; a valid surrogate pair becomes
// one four-byte sequence, a lone surrogate keeps its three-byte form. The
// text ends at its first zero unit.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16. A text of two bytes or more is decoded (malformed bytes
// become the unit of the same value, decoding never fails); a text of zero or
// one byte is taken as a character of the one-byte code page (Windows-1252 on
// platforms without an ANSI code page). The text ends at its first zero byte,
// and the result ends at its first zero unit.
std::u16string Utf8ToUtf16(std::string_view text);
