#pragma once

#include <string>
#include <string_view>

// What the core tells its user goes through one channel, which each front end
// gives it: the command line prints it (standard output and error, as the
// kinds below say), the GDAL driver raises GDAL warnings and errors, the page
// shows it. Nothing below the front ends prints.
enum class MessageKind {
  // A line of progress ("encoding X...\n", "SerializePoi(1000/2500)\n"). The
  // text is the line as printed on standard output, line end included.
  kProgress,
  // One of the program's own texts on standard output ("Parser error: X\n",
  // "Unable to open X", which has no line end). The text is printed as it is.
  kNotice,
  // A warning: what was skipped, cut or left out. The text has neither the
  // "igoconv: warning: " in front nor a line end.
  kWarning,
  // Why something failed. The text has neither "igoconv: " nor a line end.
  kError,
  // What an import did or would do (its counts). As kError, but no failure.
  kCounts,
};

class Messages {
 public:
  virtual ~Messages() = default;
  virtual void Say(MessageKind kind, std::string_view text) = 0;

  void Progress(std::string_view text) { Say(MessageKind::kProgress, text); }
  void Notice(std::string_view text) { Say(MessageKind::kNotice, text); }
  void Warning(std::string_view text) { Say(MessageKind::kWarning, text); }
  void Error(std::string_view text) { Say(MessageKind::kError, text); }
  void Counts(std::string_view text) { Say(MessageKind::kCounts, text); }
};

// A channel that says nothing, for callers that want only a result.
class SilentMessages final : public Messages {
 public:
  void Say(MessageKind, std::string_view) override {}
};
