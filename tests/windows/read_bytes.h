#pragma once

#include <string>

namespace testsupport {
// The file's bytes as they are, CR LF included (ReadFile reads text).
std::string ReadBytes(const std::string& path);
}  // namespace testsupport
