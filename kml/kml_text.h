#pragma once

#include <string>

// Converts the bytes of a document (not an archive) to UTF-8 when its
// encoding asks for it. Returns 1; or 0 with `why` set.
int ConvertDocumentToUtf8(std::string& bytes, std::string& why);
