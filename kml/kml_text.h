#pragma once

#include <string>

// Converts the bytes of a document (not an archive) to UTF-8 when its
// encoding asks for it. False with `why` set when it cannot be converted.
bool ConvertDocumentToUtf8(std::string& bytes, std::string& why);
