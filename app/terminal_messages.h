#pragma once

#include <string_view>

#include "text/messages.h"

// The command line's channel: progress and the program's own texts on
// standard output, warnings, errors and counts on standard error, each
// behind "igoconv: " (a warning behind "igoconv: warning: ") on a line of its
// own.
class TerminalMessages final : public Messages {
 public:
  void Say(MessageKind kind, std::string_view text) override;
};
