#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

// Reads a start tag one byte at a time from behind its '<', as both XML
// readers take it: the element's name runs to the first white space, '/' or
// '>'; then come attributes, each a name, '=' and a value in single or
// double quotes (white space around the '=' allowed, white space before each
// name required), then "/>" or '>'. A value without quotes (lat=1, or a name
// without '=' and value), an attribute whose name stands twice in the tag, or
// any other byte out of place, fails the tag at the place of the attribute or
// byte. A '>' inside a quoted value does not end the tag.
class XmlStartTagScan {
 public:
  enum class Step {
    kMore,   // the byte belongs to the tag; more follow
    kEnd,    // the byte was the '>' that ends the tag
    kError,  // the tag is not well formed: error(), errorOffset()
  };

  // Starts a new tag, read from its first byte behind the '<'.
  void Reset();
  // Takes the next bytes of the tag, the first of them at `offset`, up to
  // the '>' that ends the tag (kEnd, the '>' taken) or the byte where it
  // fails (kError, that byte not taken); `used` is the number of bytes taken
  // (kMore: all of them).
  Step Scan(std::string_view bytes, std::uint64_t offset, std::size_t& used);

  // The number of bytes of the element's name taken so far: the name is the
  // first bytes of the tag.
  std::size_t nameSize() const { return nameSize_; }
  // After kEnd: the tag ended with "/>".
  bool emptyElement() const { return empty_; }
  // Where a failure found later would be reported among the bytes fed so
  // far: the start of the attribute being read, or the '/' read last; the
  // stream reader keeps the line and column of that place.
  std::uint64_t pendingOffset() const { return pendingOffset_; }
  // After kError.
  const char* error() const { return error_; }
  std::uint64_t errorOffset() const { return errorOffset_; }

 private:
  enum class State {
    kName,           // the element's name
    kBetween,        // after the name or a value: white space, an attribute, "/>" or '>'
    kAttributeName,  // an attribute's name
    kBeforeEquals,   // white space after an attribute's name
    kAfterEquals,    // white space after the '='
    kValue,          // inside a quoted value
    kSlash,          // after '/': only '>' may follow
  };
  // Takes one byte, at `offset`.
  Step Feed(char c, std::uint64_t offset);
  Step Fail(const char* error, std::uint64_t offset);
  bool Repeated();

  State state_ = State::kName;
  std::size_t nameSize_ = 0;
  bool spaced_ = false;  // white space since the name or the last value
  bool empty_ = false;
  char quote_ = 0;
  std::uint64_t pendingOffset_ = 0;
  std::string attribute_;  // the name of the attribute being read
  // The names of the attributes read in this tag; tags with a few
  // attributes compare with them one by one.
  std::string first_;
  std::string second_;
  std::unordered_set<std::string> more_;
  int count_ = 0;
  const char* error_ = nullptr;
  std::uint64_t errorOffset_ = 0;
};
