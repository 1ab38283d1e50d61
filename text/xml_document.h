#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "text/xml_node.h"

// A small XML reader for the KML documents the converter exchanges: it builds
// the tree of one element with its texts and children. Attributes are
// ignored; character data gets its entity and character references decoded,
// CDATA sections are taken as they stand. An element that holds both text and
// child elements (mixed content) gets as its text the markup between its
// tags as written, from its first byte that is not white space. White space, comments and
// processing instructions in front of the element are skipped, and so are a
// UTF-8 byte-order mark and a document type declaration. Whatever follows the
// element's close tag is not looked at.
class XmlDocument {
 public:
  // Parses `text`, which ends at its first zero byte or at the end of the
  // view. Tag names point into `text`, so it must outlive the tree. Returns 1
  // on success; 0 on failure, with `error()` set to the message.
  int Parse(std::string_view text);
  int Parse(const char* text) { return Parse(std::string_view(text)); }
  int Parse(std::string&& text) = delete;  // names would point into a temporary

  // The parsed element; after a failed parse it holds what had been read and
  // is not to be used.
  const XmlNode* root() const { return root_.get(); }
  // Null until a parse fails; then the message of that failure.
  const char* error() const { return error_; }
  // After a failed parse, the offset in the text of the byte where the
  // failure was found (the end of the text when it came too early).
  std::size_t errorOffset() const { return errorOffset_; }

 private:
  std::unique_ptr<XmlNode> root_;
  const char* error_ = nullptr;
  std::size_t errorOffset_ = 0;
};
