#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/messages.h"

namespace testsupport {

// A channel that keeps what it is told, in order, for a test to compare.
class RecordedMessages final : public Messages {
 public:
  struct Message {
    MessageKind kind;
    std::string text;
    bool operator==(const Message&) const = default;
  };

  void Say(MessageKind kind, std::string_view text) override {
    said.push_back({kind, std::string(text)});
  }

  std::vector<Message> said;
};

}  // namespace testsupport
