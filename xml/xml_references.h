#pragma once

#include <string_view>

// Writes the character data `raw` to `out`, replacing the five predefined
// entity references (&amp; &lt; &gt; &quot; &apos;) and the character
// references (&#233; &#xE9;) with their UTF-8 form. An '&' that begins no
// valid reference, or a reference to a code point that is not an XML
// character (zero, a surrogate, ...), is kept as written. A reference is never
// shorter than its value, so `out` may be `raw.data()` itself or lie before
// it: the text is then decoded in place. Returns the end of what was written.
char* DecodeText(std::string_view raw, char* out);

// Writes the character data `raw` of one element decoded to `out`: the
// comments and processing instructions between its runs cut out (each '<' in
// it begins one of them, and each is complete), the references replaced as
// DecodeText does. May decode in place, as DecodeText. Returns the end.
char* DecodeCharacterData(std::string_view raw, char* out);
