#include "app/terminal_messages.h"

#include <cstdio>
#include <string>

void TerminalMessages::Say(MessageKind kind, std::string_view text) {
  switch (kind) {
    case MessageKind::kProgress:
    case MessageKind::kNotice:
      std::fwrite(text.data(), 1, text.size(), stdout);
      return;
    case MessageKind::kWarning:
    case MessageKind::kError:
    case MessageKind::kCounts: {
      // One write for the whole line, so that lines of other writers to the
      // same standard error do not cut into it.
      std::string line = kind == MessageKind::kWarning ? "igoconv: warning: " : "igoconv: ";
      line.append(text);
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), stderr);
      return;
    }
  }
}
