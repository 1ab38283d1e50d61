#pragma once

#include <optional>
#include <string>
#include <string_view>

// Texts into the JSON the page reads: a string with the characters JSON
// must escape escaped (bytes that are not UTF-8 are the reader's to
// replace), or null.
void AppendJsonString(std::string& json, std::string_view text);
void AppendJsonStringOrNull(std::string& json, const std::optional<std::string>& text);
