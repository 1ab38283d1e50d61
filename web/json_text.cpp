/*
 * Quotes strings for JSON by appending to the caller's buffer, byte by byte.
 */
#include "web/json_text.h"

#include <cstdio>

void AppendJsonString(std::string& json, std::string_view text) {
  json += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      json += escape;
    } else {
      json += c;
    }
  }
  json += '"';
}

void AppendJsonStringOrNull(std::string& json, const std::optional<std::string>& text) {
  if (text)
    AppendJsonString(json, *text);
  else
    json += "null";
}
