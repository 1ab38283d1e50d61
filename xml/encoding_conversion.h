#pragma once

#include <string>
#include <string_view>

#include "xml/xml_encoding.h"

// Converts `bytes`, text in the encoding `from`, to UTF-8. `name` is the
// encoding as the file names it, for the result and its messages: kConverted
// with `text`, kUnknown when the encoding cannot be converted here, kInvalid
// when the bytes are not text in it.
XmlEncoding ConvertToUtf8(std::string_view bytes, std::string name, const char* from);
