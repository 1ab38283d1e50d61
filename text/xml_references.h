#pragma once

#include <string>
#include <string_view>

// Appends character data to `out`, replacing the five predefined entity
// references (&amp; &lt; &gt; &quot; &apos;) and the character references
// (&#233; &#xE9;) with their UTF-8 form. An '&' that begins no valid
// reference, or a reference to a code point that is not an XML character
// (zero, a surrogate, ...), is kept as written.
void AppendDecodedText(std::string& out, std::string_view raw);
