/*
 * Held messages are joined in one string, with only the end of each noted: "ab" and "cde" give
 * ends 2 and 5.
 */
#include "pois/kept_messages.h"

void KeptMessages::Say(MessageKind kind, std::string_view text) {
  if (!keep_) {
    to_.Say(kind, text);
    return;
  }
  text_ += text;
  pieces_.push_back({kind, text_.size()});
}

void KeptMessages::Release() {
  std::size_t at = 0;
  for (const Piece& piece : pieces_) {
    to_.Say(piece.kind, std::string_view(text_).substr(at, piece.end - at));
    at = piece.end;
  }
  // Drop leaves keep_ alone, so it is switched off separately.
  Drop();
  keep_ = false;
}

void KeptMessages::Drop() {
  text_.clear();
  text_.shrink_to_fit();
  pieces_.clear();
  pieces_.shrink_to_fit();
}
