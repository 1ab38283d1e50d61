#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Where the lines of an import's walk go: straight to standard output and
// standard error, or, while the document is not yet known to be well
// formed, kept in order, to be printed once it is, or dropped.
class WalkOutput {
 public:
  explicit WalkOutput(bool keep) : keep_(keep) {}
  void Out(std::string_view line) { Write(false, line); }
  void Err(std::string_view line) { Write(true, line); }
  // The bytes kept.
  std::size_t kept() const { return text_.size(); }
  // Prints what was kept, in order, and from here on prints at once.
  void Print();
  void Drop();

 private:
  struct Piece {
    bool toError;
    std::size_t end;
  };
  void Write(bool toError, std::string_view line);

  bool keep_;
  std::string text_;
  std::vector<Piece> pieces_;
};
