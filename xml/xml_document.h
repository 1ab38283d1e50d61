#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_node.h"

// A small XML reader for the KML documents the converter exchanges: it builds
// the tree of one element with its texts and children. Attributes are
// checked (each value in quotes, no name twice in a tag) but not kept
// (XmlAttribute reads them from the start tag); character data gets its
// entity and character references decoded, CDATA sections are taken as they
// stand. An element that holds both text and child elements (mixed content)
// gets as its text the markup between its tags as written, from its first
// byte that is not white space. White space, comments and processing
// instructions (which end at "?>") in front of the element are skipped, and
// so are a UTF-8 byte-order mark and a document type declaration; inside an
// element, comments and processing instructions are cut out of its text. A
// text that ends before the element does fails the parse ("unexpected end of
// the document", at its end; a text of nothing but white space gives "<
// missing"). A NUL byte before the element's end fails the parse ("NUL
// character"). After the element,
// white space, comments, processing instructions, NUL bytes (padding) and
// stray text are passed over (the first stray text is remembered, for a
// warning), but another element fails the parse ("element after the end of
// the root element"): two documents in one file are not one document.
//
// The tree is the one XmlStreamReader builds of a captured element: both
// readers read one grammar. The nodes are held in one array; names and the
// texts that need no decoding are views into the parsed text, so it must
// outlive the tree. A document larger than 4 GiB is refused.
// Replaces CR LF and a lone CR by LF in the `size` bytes at `text`; returns
// their new number.
std::size_t NormalizeLineEnds(char* text, std::size_t size);

class XmlDocument {
 public:
  // Parses `text` (all of the view; a char pointer ends at its zero byte).
  // Line ends are first normalised as XML 1.0 requires: CR LF and a lone CR
  // become LF (a "&#13;" reference still gives a CR). The text is not
  // changed: a text with CRs is normalised into a copy, one with references
  // is decoded into storage of the document. Returns 1 on success; 0 on
  // failure, with `error()` set to the message.
  int Parse(std::string_view text);
  int Parse(const char* text) { return Parse(std::string_view(text)); }
  int Parse(std::string&& text) = delete;  // names would point into a temporary

  // As Parse, but the line ends are normalised in place in `text` (which
  // becomes shorter by one byte per CR LF) rather than in a copy. After a
  // failed parse `text` holds the normalised line ends, to which
  // `errorOffset()` refers.
  int ParseInPlace(std::string& text);

  // The parsed element; after a failed parse it holds what had been read and
  // is not to be used.
  const XmlNode* root() const { return nodes_.empty() ? nullptr : nodes_.data(); }
  // Null until a parse fails; then the message of that failure.
  const char* error() const { return error_; }
  // After a failed parse, the offset in the text (with its line ends
  // normalised) of the byte where the failure was found (the end of the
  // text when it came too early).
  std::size_t errorOffset() const { return errorOffset_; }
  // After a successful parse, where the first text after the end of the
  // root element stands that is neither white space, a comment, a
  // processing instruction nor NUL bytes, as "LINE:COLUMN" of the text as
  // it was given (see text_position.h); none when there is no such text.
  const std::optional<std::string>& strayTextPosition() const { return strayTextPosition_; }

 private:
  int Run(std::string_view text);

  std::vector<XmlNode> nodes_;  // in document order, the root first
  std::vector<char> decoded_;   // the texts with references or comments, decoded
  // The text with its line ends normalised, when Parse had to copy it.
  std::string normalized_;
  const char* error_ = nullptr;
  std::size_t errorOffset_ = 0;
  std::optional<std::string> strayTextPosition_;
};
