/*
 * Turns the queued messages into one JSON array without emptying the queue, so a second call with
 * nothing said in between gives the same text.
 */
#include "web/collected_messages.h"

#include "web/json_text.h"

namespace {

const char* KindName(MessageKind kind) {
  switch (kind) {
    case MessageKind::kProgress:
      return "progress";
    case MessageKind::kNotice:
      return "notice";
    case MessageKind::kWarning:
      return "warning";
    case MessageKind::kError:
      return "error";
    case MessageKind::kCounts:
      return "counts";
  }
  // A kind that no case names goes out as an error.
  return "error";
}

}  // namespace

void CollectedMessages::Say(MessageKind kind, std::string_view text) {
  said_.emplace_back(kind, std::string(text));
}

std::string CollectedMessages::Json() const {
  std::string json = "[";
  for (const auto& [kind, text] : said_) {
    // More than the opening bracket means an object is already there.
    if (json.size() > 1)
      json += ',';
    json += "{\"kind\":\"";
    json += KindName(kind);
    json += "\",\"text\":";
    AppendJsonString(json, text);
    json += '}';
  }
  json += ']';
  return json;
}
