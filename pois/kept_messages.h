#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/messages.h"

// A channel in front of another: while it keeps, what it is told is held in
// order (the messages of a walk whose document is not yet known to be well
// formed), to be passed on once it is, or dropped; otherwise it passes each
// message on at once.
class KeptMessages final : public Messages {
 public:
  KeptMessages(Messages& to, bool keep) : to_(to), keep_(keep) {}
  void Say(MessageKind kind, std::string_view text) override;
  // The bytes kept.
  std::size_t kept() const { return text_.size() + pieces_.size() * sizeof(Piece); }
  // Passes on what was kept, in order, and from here on passes on at once.
  void Release();
  void Drop();

 private:
  struct Piece {
    MessageKind kind;
    std::size_t end;
  };

  Messages& to_;
  bool keep_;
  std::string text_;
  std::vector<Piece> pieces_;
};
