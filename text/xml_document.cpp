#include "text/xml_document.h"

#include <cstring>
#include <vector>

#include "text/xml_references.h"

namespace {

constexpr const char* kLtMissing = "< missing";
constexpr const char* kGtMissing = "> missing";
constexpr const char* kCloseUnexpected = "</ unexpected";
constexpr const char* kCloseMismatch = "Node close tag mismatch";
constexpr const char* kDuplicatedValue = "Node has duplicated value";
constexpr const char* kDuplicatedCdata = "Node has duplicated (CDATA) value";

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";
constexpr std::string_view kDoctypeOpen = "<!DOCTYPE";
constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";

constexpr bool IsSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// One pass over the text with an explicit stack of open elements, so that
// the nesting depth is bounded only by memory. Each step returns null or the
// message of the failure that ends the parse.
class Parser {
 public:
  explicit Parser(std::string_view text) : cursor_(text.data()), end_(text.data() + text.size()) {}

  const char* Run(XmlNode& root);
  // Where the parse stopped: after a failure, the byte where it was found.
  std::size_t Offset(const char* begin) const { return static_cast<std::size_t>(cursor_ - begin); }

 private:
  struct OpenElement {
    XmlNode* node;
    // The last content read was character data, with at most comments since:
    // more character data continues the same text.
    bool inText;
    // The first byte of the content after white space, for mixed content.
    const char* content;
  };

  bool At(std::string_view token) const {
    return static_cast<std::size_t>(end_ - cursor_) >= token.size() &&
           std::memcmp(cursor_, token.data(), token.size()) == 0;
  }
  void SkipSpace() {
    while (cursor_ < end_ && IsSpace(*cursor_)) {
      ++cursor_;
    }
  }
  const char* Find(char c, const char* from) const {
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end_ - from)));
  }
  const char* Find(std::string_view token, const char* from) const {
    const std::string_view rest(from, static_cast<std::size_t>(end_ - from));
    const std::size_t at = rest.find(token);
    return at == std::string_view::npos ? nullptr : from + at;
  }
  const char* FindTagEnd(const char* from) const;

  const char* SkipComment();
  const char* SkipDoctype();
  const char* ReadStartTag(XmlNode& node, bool beforeRoot, bool& emptyElement);
  const char* ReadContent(XmlNode& root);

  const char* cursor_;
  const char* end_;
};

// The '>' that ends a start tag: the first one outside a quoted value.
const char* Parser::FindTagEnd(const char* from) const {
  char quote = 0;
  for (const char* at = from; at < end_; ++at) {
    if (quote != 0) {
      if (*at == quote) {
        quote = 0;
      }
    } else if (*at == '"' || *at == '\'') {
      quote = *at;
    } else if (*at == '>') {
      return at;
    }
  }
  return nullptr;
}

const char* Parser::SkipComment() {
  const char* close = Find(kCommentClose, cursor_ + kCommentOpen.size());
  if (close == nullptr) {
    return kGtMissing;
  }
  cursor_ = close + kCommentClose.size();
  return nullptr;
}

// Skips a document type declaration, internal subset included: it ends at the
// first '>' outside quotes and outside the brackets of the subset.
const char* Parser::SkipDoctype() {
  char quote = 0;
  bool inSubset = false;
  for (const char* at = cursor_ + kDoctypeOpen.size(); at < end_; ++at) {
    if (quote != 0) {
      if (*at == quote) {
        quote = 0;
      }
      continue;
    }
    if (inSubset &&
        std::string_view(at, static_cast<std::size_t>(end_ - at)).starts_with(kCommentOpen)) {
      const char* close = Find(kCommentClose, at + kCommentOpen.size());
      if (close == nullptr) {
        return kGtMissing;
      }
      at = close + kCommentClose.size() - 1;
      continue;
    }
    switch (*at) {
      case '"':
      case '\'':
        quote = *at;
        break;
      case '[':
        inSubset = true;
        break;
      case ']':
        inSubset = false;
        break;
      case '>':
        if (!inSubset) {
          cursor_ = at + 1;
          return nullptr;
        }
        break;
      default:
        break;
    }
  }
  return kGtMissing;
}

// Reads the start tag of `node`, after any white space, comments and
// processing instructions (and, before the root, a document type
// declaration). `emptyElement` tells whether the tag ended with "/>".
const char* Parser::ReadStartTag(XmlNode& node, bool beforeRoot, bool& emptyElement) {
  while (true) {
    SkipSpace();
    if (!At("<")) {
      return kLtMissing;
    }
    if (At(kCommentOpen)) {
      if (const char* error = SkipComment()) {
        return error;
      }
      continue;
    }
    if (beforeRoot && At(kDoctypeOpen)) {
      if (const char* error = SkipDoctype()) {
        return error;
      }
      continue;
    }
    if (At("<?") || At("</")) {
      const char* close = Find('>', cursor_ + 1);
      if (close == nullptr) {
        return kGtMissing;
      }
      if (cursor_[1] == '/') {
        return kCloseUnexpected;
      }
      cursor_ = close + 1;  // a processing instruction
      continue;
    }
    const char* nameStart = cursor_ + 1;
    const char* close = FindTagEnd(nameStart);
    if (close == nullptr) {
      return kGtMissing;
    }
    const char* nameEnd = nameStart;
    while (nameEnd < close && !IsSpace(*nameEnd) && *nameEnd != '/') {
      ++nameEnd;
    }
    node.name = std::string_view(nameStart, static_cast<std::size_t>(nameEnd - nameStart));
    emptyElement = close[-1] == '/';
    cursor_ = close + 1;
    return nullptr;
  }
}

// Reads the content of `root`, whose start tag has been read, up to and
// including its close tag.
const char* Parser::ReadContent(XmlNode& root) {
  std::vector<OpenElement> open{{&root, false, nullptr}};
  while (true) {
    OpenElement& top = open.back();
    XmlNode& node = *top.node;
    if (!top.inText) {
      SkipSpace();
    }
    if (top.content == nullptr) {
      top.content = cursor_;
    }
    if (At(kCommentOpen)) {
      if (const char* error = SkipComment()) {
        return error;
      }
      continue;
    }
    if (At("</")) {
      const char* close = Find('>', cursor_);
      if (close == nullptr) {
        return kGtMissing;
      }
      const char* nameStart = cursor_ + 2;
      const char* nameEnd = close;
      while (nameEnd > nameStart && IsSpace(nameEnd[-1])) {
        --nameEnd;  // white space may stand before the '>'
      }
      if (std::string_view(nameStart, static_cast<std::size_t>(nameEnd - nameStart)) != node.name) {
        return kCloseMismatch;
      }
      if (node.text && !node.children.empty()) {
        // Mixed content, such as HTML written into a description without
        // CDATA: the text is the markup between the tags, as written.
        node.text.emplace(top.content, cursor_);
      }
      cursor_ = close + 1;
      open.pop_back();
      if (open.empty()) {
        return nullptr;
      }
      open.back().inText = false;
      continue;
    }
    if (At(kCdataOpen)) {
      top.inText = false;
      cursor_ += kCdataOpen.size();
      if (node.text && node.children.empty()) {
        return kDuplicatedCdata;
      }
      const char* close = Find(kCdataClose, cursor_);
      if (close == nullptr) {
        return kLtMissing;
      }
      if (!node.text) {
        node.text.emplace(cursor_, close);
      }
      cursor_ = close + kCdataClose.size();
      continue;
    }
    if (At("<")) {
      top.inText = false;
      XmlNode& child = *node.children.emplace_back(std::make_unique<XmlNode>());
      bool emptyElement = false;
      if (const char* error = ReadStartTag(child, false, emptyElement)) {
        return error;
      }
      if (!emptyElement) {
        open.push_back({&child, false, nullptr});
      }
      continue;
    }
    // Character data, up to the next markup.
    if (node.text && !top.inText && (node.children.empty() || cursor_ == end_)) {
      return kDuplicatedValue;
    }
    const char* markup = Find('<', cursor_);
    if (markup == nullptr) {
      return kLtMissing;
    }
    if (!node.text) {
      node.text.emplace();
    }
    if (node.children.empty()) {
      AppendDecodedText(*node.text,
                        std::string_view(cursor_, static_cast<std::size_t>(markup - cursor_)));
    }
    cursor_ = markup;
    top.inText = true;
  }
}

const char* Parser::Run(XmlNode& root) {
  if (At(kByteOrderMark)) {
    cursor_ += kByteOrderMark.size();
  }
  bool emptyElement = false;
  if (const char* error = ReadStartTag(root, true, emptyElement)) {
    return error;
  }
  return emptyElement ? nullptr : ReadContent(root);
}

}  // namespace

int XmlDocument::Parse(std::string_view text) {
  if (text.data() == nullptr) {
    text = std::string_view("");
  }
  text = text.substr(0, text.find('\0'));
  root_ = std::make_unique<XmlNode>();
  Parser parser(text);
  if (const char* error = parser.Run(*root_)) {
    error_ = error;
    errorOffset_ = parser.Offset(text.data());
    return 0;
  }
  return 1;
}
