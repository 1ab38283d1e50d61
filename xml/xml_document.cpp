#include "xml/xml_document.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "text/text_position.h"
#include "xml/xml_doctype_scan.h"
#include "xml/xml_errors.h"
#include "xml/xml_references.h"
#include "xml/xml_start_tag.h"
#include "xml/xml_tokens.h"

namespace {

using xmlerror::kCloseMismatch;
using xmlerror::kCloseUnexpected;
using xmlerror::kDuplicatedCdata;
using xmlerror::kDuplicatedValue;
using xmlerror::kElementAfterRoot;
using xmlerror::kLtMissing;
using xmlerror::kNulCharacter;
using xmlerror::kTooLarge;
using xmlerror::kUnexpectedEnd;

using namespace xmltoken;

constexpr bool IsSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// A byte that can begin an element's name: a letter, '_', ':' or the first
// byte of a character beyond ASCII.
constexpr bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

// One pass over the text with an explicit stack of open elements, so that
// the nesting depth is bounded only by memory. Each step returns null or the
// message of the failure that ends the parse. Texts are first taken as they
// stand in the text; Finish then decodes those that need it.
class XmlTreeBuilder {
 public:
  // The element must end before the first NUL byte of `text`, if it has
  // one; what follows the element is looked at up to the end of `text`.
  XmlTreeBuilder(std::string_view text, std::vector<XmlNode>& nodes)
      : cursor_(text.data()),
        end_(text.data() + std::min(text.find('\0'), text.size())),
        textEnd_(text.data() + text.size()),
        nodes_(nodes) {}

  const char* Run();
  // After a successful run: where the first text after the end of the
  // element stands, or null when there is none.
  const char* strayText() const { return strayText_; }
  // Where the parse stopped: after a failure, the byte where it was found.
  std::size_t Offset(const char* begin) const { return static_cast<std::size_t>(cursor_ - begin); }
  // Decodes the texts with references or comments: over themselves when
  // `writable` (the parsed text `begin`, writable) is given and they lie
  // outside mixed content, otherwise into `decoded`.
  void Finish(const char* begin, char* writable, std::deque<std::string>& decoded);

 private:
  struct OpenElement {
    std::uint32_t node;
    std::uint32_t lastChild;  // 0 for none yet
    // The last content read was character data, with at most comments since:
    // more character data continues the same text.
    bool inText;
    // The text holds a reference or a comment, so it must be decoded.
    bool decode;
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
  const char* CloseTagEnd(std::string_view name) const;

  const char* SkipComment();
  const char* SkipInstruction();
  const char* SkipDoctype();
  const char* ReadStartTag(XmlNode& node, bool beforeRoot, bool& emptyElement);
  const char* ReadContent();
  const char* ReadAfterRoot();
  // The element ran into the end of its text: the document ends before it
  // is complete, or a NUL byte stands there, which is then the failure.
  const char* RanOut() {
    cursor_ = end_;
    return end_ == textEnd_ ? kUnexpectedEnd : kNulCharacter;
  }

  const char* cursor_;
  const char* end_;
  const char* textEnd_;
  const char* strayText_ = nullptr;
  // A '<' has been read: a text that ends from here on ends inside the
  // document, one that ends before holds none.
  bool begun_ = false;
  XmlStartTagScan tag_;
  std::vector<XmlNode>& nodes_;
  // Elements whose text must be decoded, and the node ranges [first, end)
  // that lie inside mixed content.
  std::vector<std::uint32_t> toDecode_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> mixed_;
};

// The '>' of the close tag at the cursor: the first '>' after it. A close
// tag of `name` is found without a search.
const char* XmlTreeBuilder::CloseTagEnd(std::string_view name) const {
  const char* at = cursor_ + 2;
  if (static_cast<std::size_t>(end_ - at) > name.size() &&
      name.find('>') == std::string_view::npos && std::memcmp(at, name.data(), name.size()) == 0) {
    at += name.size();
    while (at < end_ && IsSpace(*at)) {
      ++at;
    }
    if (at < end_ && *at == '>') {
      return at;
    }
  }
  return Find('>', cursor_);
}

const char* XmlTreeBuilder::SkipComment() {
  const char* close = Find(kCommentClose, cursor_ + kCommentOpen.size());
  if (close == nullptr) {
    return RanOut();
  }
  cursor_ = close + kCommentClose.size();
  return nullptr;
}

// A processing instruction ends at the first "?>" behind its "<?".
const char* XmlTreeBuilder::SkipInstruction() {
  const char* close = Find(kInstructionClose, cursor_ + kInstructionOpen.size());
  if (close == nullptr) {
    return RanOut();
  }
  cursor_ = close + kInstructionClose.size();
  return nullptr;
}

// Skips a document type declaration, internal subset included: it ends at the
// first '>' outside quotes and outside the brackets of the subset.
const char* XmlTreeBuilder::SkipDoctype() {
  XmlDoctypeScan scan;
  for (const char* at = cursor_ + kDoctypeOpen.size(); at < end_; ++at) {
    const std::string_view rest(at, static_cast<std::size_t>(end_ - at));
    if (scan.MarkupMayStart() &&
        (rest.starts_with(kCommentOpen) || rest.starts_with(kInstructionOpen))) {
      const bool comment = rest.starts_with(kCommentOpen);
      const std::string_view close = comment ? kCommentClose : kInstructionClose;
      const char* found = Find(close, at + (comment ? kCommentOpen : kInstructionOpen).size());
      if (found == nullptr) {
        return RanOut();
      }
      at = found + close.size() - 1;
      continue;
    }
    if (scan.Ends(*at)) {
      cursor_ = at + 1;
      return nullptr;
    }
  }
  return RanOut();
}

// Reads the start tag of `node`, after any white space, comments and
// processing instructions (and, before the root, a document type
// declaration). `emptyElement` tells whether the tag ended with "/>".
const char* XmlTreeBuilder::ReadStartTag(XmlNode& node, bool beforeRoot, bool& emptyElement) {
  while (true) {
    SkipSpace();
    if (!At("<")) {
      if (cursor_ != end_) {
        return kLtMissing;
      }
      // A text of nothing but white space holds no document at all.
      return !begun_ && end_ == textEnd_ ? kLtMissing : RanOut();
    }
    begun_ = true;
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
    if (At(kInstructionOpen)) {
      if (const char* error = SkipInstruction()) {
        return error;
      }
      continue;
    }
    if (At("</")) {
      return Find('>', cursor_ + 2) == nullptr ? RanOut() : kCloseUnexpected;
    }
    const char* const nameStart = cursor_ + 1;
    const char* nameEnd = nullptr;
    tag_.Reset();
    for (const char* at = nameStart;; ++at) {
      if (at == end_) {
        return RanOut();
      }
      const XmlStartTagScan::Step step = tag_.Feed(*at, static_cast<std::uint64_t>(at - nameStart));
      if (nameEnd == nullptr && !tag_.inName()) {
        nameEnd = at;
      }
      if (step == XmlStartTagScan::Step::kError) {
        cursor_ = nameStart + tag_.errorOffset();
        return tag_.error();
      }
      if (step == XmlStartTagScan::Step::kEnd) {
        node.name_ = nameStart;
        node.nameSize_ =
            static_cast<std::uint32_t>((nameEnd == nullptr ? at : nameEnd) - nameStart);
        emptyElement = tag_.emptyElement();
        cursor_ = at + 1;
        return nullptr;
      }
    }
  }
}

// Reads the content of the root, whose start tag has been read, up to and
// including its close tag.
const char* XmlTreeBuilder::ReadContent() {
  std::vector<OpenElement> open{{0, 0, false, false, nullptr}};
  while (true) {
    OpenElement& top = open.back();
    XmlNode& node = nodes_[top.node];
    if (!top.inText) {
      SkipSpace();
    }
    if (top.content == nullptr) {
      top.content = cursor_;
    }
    if (At(kCommentOpen) || At(kInstructionOpen)) {
      if (const char* error = At(kCommentOpen) ? SkipComment() : SkipInstruction()) {
        return error;
      }
      // A comment or instruction inside a text is cut out when the text is
      // decoded.
      top.decode = top.decode || (top.inText && node.firstChild_ == 0);
      continue;
    }
    if (At("</")) {
      const char* close = CloseTagEnd(node.name());
      if (close == nullptr) {
        return RanOut();
      }
      const char* nameStart = cursor_ + 2;
      const char* nameEnd = close;
      while (nameEnd > nameStart && IsSpace(nameEnd[-1])) {
        --nameEnd;  // white space may stand before the '>'
      }
      if (std::string_view(nameStart, static_cast<std::size_t>(nameEnd - nameStart)) !=
          node.name()) {
        return kCloseMismatch;
      }
      if (node.text_ != nullptr && node.firstChild_ != 0) {
        // Mixed content, such as HTML written into a description without
        // CDATA: the text is the markup between the tags, as written. The
        // texts of the elements inside it must not be decoded over it.
        node.text_ = top.content;
        node.textSize_ = static_cast<std::uint32_t>(cursor_ - top.content);
        mixed_.emplace_back(top.node + 1, static_cast<std::uint32_t>(nodes_.size()));
      } else if (top.decode) {
        toDecode_.push_back(top.node);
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
      if (node.text_ != nullptr && node.firstChild_ == 0) {
        return kDuplicatedCdata;
      }
      const char* close = Find(kCdataClose, cursor_);
      if (close == nullptr) {
        return RanOut();
      }
      if (node.text_ == nullptr) {
        node.text_ = cursor_;
        node.textSize_ = static_cast<std::uint32_t>(close - cursor_);
      }
      cursor_ = close + kCdataClose.size();
      continue;
    }
    if (At("<")) {
      top.inText = false;
      const auto index = static_cast<std::uint32_t>(nodes_.size());
      if (top.lastChild == 0) {
        node.firstChild_ = index - top.node;
      } else {
        nodes_[top.lastChild].nextSibling_ = index - top.lastChild;
      }
      top.lastChild = index;
      nodes_.emplace_back();  // `node` and `top` are not used below
      bool emptyElement = false;
      if (const char* error = ReadStartTag(nodes_.back(), false, emptyElement)) {
        return error;
      }
      if (!emptyElement) {
        open.push_back({index, 0, false, false, nullptr});
      }
      continue;
    }
    // Character data, up to the next markup.
    if (node.text_ != nullptr && !top.inText && (node.firstChild_ == 0 || cursor_ == end_)) {
      return cursor_ == end_ ? RanOut() : kDuplicatedValue;
    }
    const char* markup = Find('<', cursor_);
    if (markup == nullptr) {
      return RanOut();
    }
    if (node.firstChild_ == 0) {
      if (node.text_ == nullptr) {
        node.text_ = cursor_;
      }
      // The text runs on to here, over any comments since its start.
      node.textSize_ = static_cast<std::uint32_t>(markup - node.text_);
      top.decode = top.decode ||
                   std::memchr(cursor_, '&', static_cast<std::size_t>(markup - cursor_)) != nullptr;
    } else if (node.text_ == nullptr) {
      node.text_ = cursor_;  // mixed content: replaced by the markup at the close tag
    }
    cursor_ = markup;
    top.inText = true;
  }
}

const char* XmlTreeBuilder::Run() {
  if (At(kByteOrderMark)) {
    cursor_ += kByteOrderMark.size();
  }
  bool emptyElement = false;
  if (const char* error = ReadStartTag(nodes_.front(), true, emptyElement)) {
    return error;
  }
  if (!emptyElement) {
    if (const char* error = ReadContent()) {
      return error;
    }
  }
  return ReadAfterRoot();
}

// What follows the root element: white space, comments, processing
// instructions and NUL bytes (padding) are passed over, and so is stray
// text, of which the first is remembered. Another element (a second
// document appended to the first) fails the parse at its '<'.
const char* XmlTreeBuilder::ReadAfterRoot() {
  end_ = textEnd_;
  while (cursor_ < end_) {
    if (IsSpace(*cursor_) || *cursor_ == '\0') {
      ++cursor_;
      continue;
    }
    // An instruction or a comment left open runs to the end of the text.
    if (At(kCommentOpen)) {
      const char* close = Find(kCommentClose, cursor_ + kCommentOpen.size());
      cursor_ = close == nullptr ? end_ : close + kCommentClose.size();
      continue;
    }
    if (At(kInstructionOpen)) {
      const char* close = Find(kInstructionClose, cursor_ + kInstructionOpen.size());
      cursor_ = close == nullptr ? end_ : close + kInstructionClose.size();
      continue;
    }
    if (*cursor_ == '<' && cursor_ + 1 < end_ && IsNameStart(cursor_[1])) {
      return kElementAfterRoot;
    }
    if (strayText_ == nullptr) {
      strayText_ = cursor_;
    }
    ++cursor_;
  }
  return nullptr;
}

void XmlTreeBuilder::Finish(const char* begin, char* writable, std::deque<std::string>& decoded) {
  // Both lists in document order; a node lies inside mixed content when a
  // range that starts at or before it reaches beyond it.
  std::sort(toDecode_.begin(), toDecode_.end());
  std::sort(mixed_.begin(), mixed_.end());
  auto range = mixed_.begin();
  std::uint32_t mixedEnd = 0;
  for (const std::uint32_t index : toDecode_) {
    while (range != mixed_.end() && range->first <= index) {
      mixedEnd = std::max(mixedEnd, range->second);
      ++range;
    }
    XmlNode& node = nodes_[index];
    if (writable != nullptr && index >= mixedEnd) {
      // Decoding never makes a text longer.
      char* const out = writable + (node.text_ - begin);
      node.textSize_ =
          static_cast<std::uint32_t>(DecodeCharacterData({node.text_, node.textSize_}, out) - out);
    } else {
      std::string& text = decoded.emplace_back(node.textSize_, '\0');
      node.textSize_ = static_cast<std::uint32_t>(
          DecodeCharacterData({node.text_, node.textSize_}, text.data()) - text.data());
      text.resize(node.textSize_);
      node.text_ = text.data();
    }
  }
}

namespace {

// An upper bound of the number of elements: each begins with a '<'. Counted
// eight bytes at a time: a byte of `x` is zero exactly where the text has a
// '<', the top bit of each byte of `zero` marks such a byte, and the
// multiplication adds those bits up in the top byte.
std::size_t MostElements(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  std::size_t count = 1;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    const std::uint64_t x = word ^ (kOnes * '<');
    const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    count += static_cast<std::size_t>(((zero >> 7) * kOnes) >> 56);
  }
  for (; at < text.size(); ++at) {
    count += text[at] == '<' ? 1 : 0;
  }
  return count;
}

}  // namespace

int XmlDocument::Run(std::string_view text, char* writable) {
  nodes_.clear();
  decoded_.clear();
  error_ = nullptr;
  errorOffset_ = 0;
  strayTextPosition_.reset();
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
    nodes_.emplace_back();
    error_ = kTooLarge;
    return 0;
  }
  // Room for every element up front: the array is never moved while it fills.
  nodes_.reserve(MostElements(text));
  nodes_.emplace_back();
  XmlTreeBuilder builder(text, nodes_);
  if (const char* error = builder.Run()) {
    error_ = error;
    errorOffset_ = builder.Offset(text.data());
    return 0;
  }
  if (builder.strayText() != nullptr) {
    // Taken before texts are decoded in place, which moves line ends.
    strayTextPosition_ =
        TextPosition(text, static_cast<std::size_t>(builder.strayText() - text.data()));
  }
  builder.Finish(text.data(), writable, decoded_);
  return 1;
}

std::size_t NormalizeLineEnds(char* text, std::size_t size) {
  char* const end = text + size;
  char* out = static_cast<char*>(std::memchr(text, '\r', size));
  if (out == nullptr) {
    return size;
  }
  for (const char* in = out; in < end;) {
    const char c = *in++;
    if (c == '\r') {
      *out++ = '\n';
      if (in < end && *in == '\n') {
        ++in;
      }
    } else {
      *out++ = c;
    }
  }
  return static_cast<std::size_t>(out - text);
}

int XmlDocument::Parse(std::string_view text) {
  if (text.data() == nullptr) {
    text = std::string_view("");
  }
  normalized_.clear();
  if (text.find('\r') != std::string_view::npos) {
    normalized_.assign(text);
    normalized_.resize(NormalizeLineEnds(normalized_.data(), normalized_.size()));
    text = normalized_;
  }
  return Run(text, nullptr);
}

int XmlDocument::ParseInPlace(std::string& text) {
  const std::size_t normalized = NormalizeLineEnds(text.data(), text.size());
  text.erase(normalized);
  return Run(text, text.data());
}
