/*
 * Writes lines at once or keeps them in one buffer, cut into pieces by stream, for Print to replay
 * in order.
 */
#include "pois/walk_output.h"

#include <cstdio>

void WalkOutput::Print() {
  std::size_t at = 0;
  for (const Piece& piece : pieces_) {
    std::fwrite(text_.data() + at, 1, piece.end - at, piece.toError ? stderr : stdout);
    at = piece.end;
  }
  Drop();
  keep_ = false;
}

void WalkOutput::Drop() {
  text_.clear();
  text_.shrink_to_fit();
  pieces_.clear();
}

void WalkOutput::Write(bool toError, std::string_view line) {
  if (!keep_) {
    std::fwrite(line.data(), 1, line.size(), toError ? stderr : stdout);
    return;
  }
  // Keeping "ab" and "c" for output, then "d" for error, gives two pieces, ending at 3 and 4.
  if (pieces_.empty() || pieces_.back().toError != toError)
    pieces_.push_back({toError, 0});
  text_ += line;
  pieces_.back().end = text_.size();
}
