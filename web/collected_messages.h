#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/messages.h"

// The page's channel: keeps what the core says, in order, until it is
// handed over as JSON text.
class CollectedMessages final : public Messages {
 public:
  void Say(MessageKind kind, std::string_view text) override;
  void Clear() { said_.clear(); }

  // [{"kind": "warning", "text": "..."}, ...]: the kinds as the enumerators
  // without the k, in lower case; the texts as they were said (bytes that
  // are not UTF-8 are the reader's to replace).
  std::string Json() const;

 private:
  std::vector<std::pair<MessageKind, std::string>> said_;
};
