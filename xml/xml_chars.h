#pragma once

#include <span>
#include <string>
#include <string_view>

// Characters that an XML 1.0 document cannot carry, in any form: the C0
// controls other than tab, line feed and carriage return, a surrogate that is
// not part of a pair, and U+FFFE and U+FFFF.

// True when every character of the UTF-16 text may stand in an XML 1.0
// document.
bool IsXmlText(std::u16string_view text);

// Replaces each character that XML 1.0 cannot carry by U+FFFD (a lone
// surrogate is one character); returns the number replaced.
std::size_t ReplaceNonXmlCharacters(std::span<char16_t> text);
std::size_t ReplaceNonXmlCharacters(std::u16string& text);
