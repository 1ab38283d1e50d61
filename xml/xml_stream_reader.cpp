#include "xml/xml_stream_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "xml/xml_chars.h"
#include "xml/xml_doctype_scan.h"
#include "xml/xml_errors.h"
#include "xml/xml_references.h"
#include "xml/xml_start_tag.h"
#include "xml/xml_tokens.h"

namespace {

using namespace xmlerror;

using namespace xmltoken;
constexpr std::size_t kSmallestWindow = 16;  // the longest token looked ahead for fits
constexpr std::uint64_t kLargest = 0xFFFFFFFFu;

// The number of line feeds in [from, to), sixteen bytes at a time: each
// lane of `sums` counts down by one (a comparison that holds is -1) for every
// line feed that stands in it, for at most 127 blocks before it is added up.
std::size_t CountLineFeeds(const char* from, const char* to) {
  typedef signed char Block __attribute__((vector_size(16)));
  Block lineFeeds;
  std::memset(&lineFeeds, '\n', sizeof lineFeeds);
  std::size_t count = 0;
  while (to - from >= 16) {
    const std::ptrdiff_t blocks = std::min<std::ptrdiff_t>((to - from) / 16, 127);
    Block sums = {};
    for (std::ptrdiff_t i = 0; i < blocks; ++i, from += 16) {
      Block block;
      std::memcpy(&block, from, sizeof block);
      sums += block == lineFeeds;
    }
    signed char lanes[16];
    std::memcpy(lanes, &sums, sizeof lanes);
    for (const signed char lane : lanes) count += static_cast<std::size_t>(-lane);
  }
  for (; from < to; ++from) count += *from == '\n' ? 1 : 0;
  return count;
}

}  // namespace

// The names of the open elements, one after the other, each but the
// innermost followed by its length and the two flags of its state, written
// backwards in 7-bit groups so that they are read from the top. An element
// takes at least three bytes of the document ("<a>") and two here, so that
// deep nesting needs less memory than the document itself. The bytes grow by
// realloc, which moves a large block without copying it.
class XmlStreamReader::NameStack {
 public:
  NameStack() = default;
  NameStack(const NameStack&) = delete;
  NameStack& operator=(const NameStack&) = delete;
  ~NameStack() { std::free(bytes_); }

  std::size_t size() const { return size_; }
  std::string_view Top(std::size_t length) const { return {bytes_ + size_ - length, length}; }

  void Push(char byte) {
    if (size_ == capacity_)
      Grow();
    bytes_[size_++] = byte;
  }
  void Append(const char* bytes, std::size_t count) {
    if (count == 0)
      return;  // no block to copy into yet, perhaps
    while (capacity_ - size_ < count) Grow();
    std::memcpy(bytes_ + size_, bytes, count);
    size_ += count;
  }
  void Pop(std::size_t count) { size_ -= count; }

  void PushTrailer(std::size_t length, bool hasText, bool hasChild) {
    std::uint64_t value = (std::uint64_t{length} << 2) | (hasText ? 2u : 0u) | (hasChild ? 1u : 0u);
    // The highest group first, without the continuation bit.
    char groups[10];
    int count = 0;
    do {
      groups[count++] = static_cast<char>(value & 0x7F);
      value >>= 7;
    } while (value != 0);
    for (int i = count - 1; i >= 0; --i)
      Push(static_cast<char>(groups[i] | (i == count - 1 ? 0 : 0x80)));
  }
  void PopTrailer(std::size_t& length, bool& hasText, bool& hasChild) {
    std::uint64_t value = 0;
    int shift = 0;
    while (true) {
      const auto byte = static_cast<unsigned char>(bytes_[--size_]);
      value |= std::uint64_t{byte & 0x7Fu} << shift;
      shift += 7;
      if ((byte & 0x80) == 0)
        break;
    }
    length = static_cast<std::size_t>(value >> 2);
    hasText = (value & 2) != 0;
    hasChild = (value & 1) != 0;
  }

 private:
  void Grow() {
    const std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_ * 2;
    void* grown = std::realloc(bytes_, capacity);
    if (grown == nullptr)
      throw std::bad_alloc();
    bytes_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }

  char* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

XmlStreamReader::XmlStreamReader(Source source, std::size_t window)
    : source_(std::move(source)),
      window_(new char[std::max(window, kSmallestWindow)]),
      bytes_(window_.get()),
      capacity_(std::max(window, kSmallestWindow)),
      names_(std::make_unique<NameStack>()) {}

// The whole text is the window, read in place: it never slides, and the
// source has ended.
XmlStreamReader::XmlStreamReader(std::string_view text)
    : bytes_(text.data()),
      capacity_(text.size()),
      end_(text.size()),
      stop_(text.size()),
      sourceEnded_(true),
      tooLarge_(text.size() > kLargest),
      whole_(true),
      names_(std::make_unique<NameStack>()) {
  if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
    nul_ = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
    stop_ = static_cast<std::size_t>(nul_);
  }
}

XmlStreamReader::~XmlStreamReader() = default;

// ---- bytes

bool XmlStreamReader::ReadChunk() {
  const std::ptrdiff_t read = source_(std::span<char>(window_.get() + end_, capacity_ - end_));
  if (read < 0) {
    sourceFailed_ = true;
    return false;
  }
  if (read == 0) {
    sourceEnded_ = true;
    return false;
  }
  // Line ends: CR LF and a lone CR become LF.
  char* const from = window_.get() + end_;
  std::size_t kept = static_cast<std::size_t>(read);
  if (pendingCr_ || std::memchr(from, '\r', kept) != nullptr) {
    std::size_t out = 0;
    for (std::size_t in = 0; in < static_cast<std::size_t>(read); ++in) {
      const char c = from[in];
      if (c == '\n' && pendingCr_) {
        pendingCr_ = false;
        continue;
      }
      pendingCr_ = c == '\r';
      from[out++] = pendingCr_ ? '\n' : c;
    }
    kept = out;
  }
  if (nul_ == UINT64_MAX) {
    if (const void* nul = std::memchr(from, '\0', kept))
      nul_ = base_ + end_ + static_cast<std::size_t>(static_cast<const char*>(nul) - from);
  }
  end_ += kept;
  if (base_ + end_ > kLargest)
    tooLarge_ = true;
  const bool beforeRootEnd = phase_ == Phase::kProlog || phase_ == Phase::kContent;
  stop_ = beforeRootEnd && nul_ < base_ + end_ ? static_cast<std::size_t>(nul_ - base_) : end_;
  return true;
}

void XmlStreamReader::FlushTag() {
  if (recordingTag_ && !whole_) {
    tagBytes_.append(window_.get() + tagFrom_, pos_ - tagFrom_);
    tagFrom_ = pos_;
  }
}

void XmlStreamReader::FlushCapture() const {
  if (capturing_ && !whole_) {
    capture_.append(window_.get() + captureFrom_, pos_ - captureFrom_);
    captureFrom_ = pos_;
  }
}

// Drops the bytes before the cursor from the window, after keeping what is
// still wanted of them: the tag or element being recorded, and the place of
// the mark.
void XmlStreamReader::Slide() {
  FlushTag();
  FlushCapture();
  const std::uint64_t cursor = Offset();
  if (countPlaces_) {
    if (!markResolved_ && mark_ >= counted_ && mark_ <= cursor) {
      markPlace_ = PlaceOf(mark_);
      markResolved_ = true;
    }
    CountTo(cursor);
  } else {
    counted_ = cursor;
  }
  std::memmove(window_.get(), window_.get() + pos_, end_ - pos_);
  base_ += pos_;
  end_ -= pos_;
  stop_ -= pos_;
  tagFrom_ = 0;
  captureFrom_ = 0;
  pos_ = 0;
}

// Makes `need` bytes visible after the cursor, if the document has them.
bool XmlStreamReader::Fill(std::size_t need) {
  while (stop_ - pos_ < need) {
    if (stop_ < end_ || sourceEnded_ || sourceFailed_ || tooLarge_)
      return false;  // a NUL, the end, or a failure of the source stops the bytes here
    if (end_ == capacity_ || pos_ >= capacity_ / 2)
      Slide();
    ReadChunk();
  }
  return true;
}

bool XmlStreamReader::At(std::string_view token) {
  return Fill(token.size()) && std::memcmp(bytes_ + pos_, token.data(), token.size()) == 0;
}

void XmlStreamReader::SkipSpace() {
  do {
    while (pos_ < stop_ && IsXmlSpace(bytes_[pos_])) ++pos_;
  } while (pos_ == stop_ && Fill(1));
}

// Moves the cursor behind the next `token`; false, with the cursor at the
// end of the bytes, when there is none.
bool XmlStreamReader::SkipPast(std::string_view token) {
  while (true) {
    const std::string_view rest(bytes_ + pos_, stop_ - pos_);
    const std::size_t at = rest.find(token);
    if (at != std::string_view::npos) {
      pos_ += at + token.size();
      return true;
    }
    if (rest.size() >= token.size())
      pos_ = stop_ - (token.size() - 1);
    if (!Fill(token.size())) {
      pos_ = stop_;
      return false;
    }
  }
}

// Moves the cursor to the next `c`; false at the end of the bytes.
bool XmlStreamReader::SkipTo(char c) {
  while (true) {
    if (const void* at = std::memchr(bytes_ + pos_, c, stop_ - pos_)) {
      pos_ = static_cast<std::size_t>(static_cast<const char*>(at) - bytes_);
      return true;
    }
    pos_ = stop_;
    if (!Fill(1))
      return false;
  }
}

// ---- places

// Counts lines and columns up to `offset`, which lies in the window.
void XmlStreamReader::CountTo(std::uint64_t offset) {
  if (offset <= counted_)
    return;
  const char* from = bytes_ + (counted_ - base_);
  const char* to = bytes_ + (offset - base_);
  const std::size_t lines = CountLineFeeds(from, to);
  if (lines != 0) {
    line_ += lines;
    column_ = 1;
    const char* last = to - 1;
    while (*last != '\n') --last;
    from = last + 1;
  }
  for (; from < to; ++from) column_ += (static_cast<unsigned char>(*from) & 0xC0) != 0x80 ? 1 : 0;
  counted_ = offset;
}

XmlStreamReader::Place XmlStreamReader::PlaceOf(std::uint64_t offset) {
  if (markResolved_ && offset == mark_)
    return markPlace_;
  CountTo(offset);
  return {line_, column_, offset};
}

XmlStreamReader::Event XmlStreamReader::Fail(const char* reason, std::uint64_t offset,
                                             bool endCaused) {
  phase_ = Phase::kFailed;
  if (endCaused && sourceFailed_)
    return FailSource();
  if (endCaused && tooLarge_) {
    error_ = kTooLarge;
    errorPlace_ = Place{};
    return Event::kError;
  }
  if (endCaused && nul_ != UINT64_MAX) {
    // The bytes before the root's end stop at the first NUL.
    error_ = kNulCharacter;
    errorPlace_ = PlaceOf(nul_);
    return Event::kError;
  }
  if (endCaused) {
    // The document ends before it is complete; a text of nothing but white
    // space holds no document at all.
    const bool nothing = !begun_;
    error_ = nothing ? kLtMissing : kUnexpectedEnd;
    errorPlace_ = PlaceOf(base_ + end_);
    return Event::kError;
  }
  error_ = reason;
  errorPlace_ = PlaceOf(offset);
  return Event::kError;
}

XmlStreamReader::Event XmlStreamReader::FailSource() {
  phase_ = Phase::kFailed;
  error_ = nullptr;
  errorPlace_ = PlaceOf(Offset());
  return Event::kError;
}

// ---- the grammar, as XmlDocument reads it

// Skips a document type declaration, internal subset included, from behind
// its "<!DOCTYPE": it ends at the first '>' outside quotes and outside the
// brackets of the subset.
const char* XmlStreamReader::SkipDoctype(bool& endCaused) {
  XmlDoctypeScan scan;
  while (true) {
    if (pos_ == stop_ && !Fill(1)) {
      endCaused = true;
      return kUnexpectedEnd;
    }
    const char c = bytes_[pos_];
    if (scan.MarkupMayStart() && c == '<' && (At(kCommentOpen) || At(kInstructionOpen))) {
      const bool comment = At(kCommentOpen);
      pos_ += (comment ? kCommentOpen : kInstructionOpen).size();
      if (!SkipPast(comment ? kCommentClose : kInstructionClose)) {
        endCaused = true;
        return kUnexpectedEnd;
      }
      continue;
    }
    ++pos_;
    if (scan.Ends(c))
      return nullptr;
  }
}

// Reads a start tag after any white space, comments and processing
// instructions (and, before the root, a document type declaration), pushing
// its name onto the name stack. On failure `where` is the place to report
// and `endCaused` tells whether the bytes ran out.
const char* XmlStreamReader::ReadStartTag(bool beforeRoot, bool& emptyElement, bool& endCaused,
                                          std::uint64_t& where) {
  endCaused = false;
  while (true) {
    SkipSpace();
    Mark();
    where = mark_;
    const int c = Peek();
    if (c != '<') {
      endCaused = c < 0;
      return kLtMissing;
    }
    begun_ = true;
    const int second = Fill(2) ? static_cast<unsigned char>(bytes_[pos_ + 1]) : -1;
    if (second == '!' && At(kCommentOpen)) {
      pos_ += kCommentOpen.size();
      if (!SkipPast(kCommentClose)) {
        endCaused = true;
        return kUnexpectedEnd;
      }
      continue;
    }
    if (second == '!' && beforeRoot && At(kDoctypeOpen)) {
      pos_ += kDoctypeOpen.size();
      if (const char* error = SkipDoctype(endCaused))
        return error;
      continue;
    }
    if (second == '?') {
      pos_ += kInstructionOpen.size();
      if (!SkipPast(kInstructionClose)) {
        endCaused = true;
        return kUnexpectedEnd;
      }
      continue;
    }
    if (second == '/') {
      pos_ += 2;
      endCaused = !SkipTo('>');
      return endCaused ? kUnexpectedEnd : kCloseUnexpected;
    }

    tagStart_ = Offset();
    if (capturing_) {
      captureStarts_.push_back(static_cast<std::size_t>(tagStart_ - captureBase_));
    } else {
      recordingTag_ = true;
      tagFrom_ = pos_;
      tagBytes_.clear();
    }
    ++pos_;
    // The name runs to the first white space or '/'; the tag ends at the
    // first '>' outside a quoted value. Most tags are a plain name and '>',
    // or "/>", within the window: read at once.
    const std::size_t nameStart = names_->size();
    {
      std::size_t at = pos_;
      while (at < stop_ && !EndsXmlTagName(bytes_[at])) ++at;
      if (at < stop_ &&
          (bytes_[at] == '>' || (bytes_[at] == '/' && at + 1 < stop_ && bytes_[at + 1] == '>'))) {
        names_->Append(bytes_ + pos_, at - pos_);
        emptyElement = bytes_[at] == '/';
        pos_ = at + (emptyElement ? 2 : 1);
        topNameLength_ = names_->size() - nameStart;
        return nullptr;
      }
    }
    // The name is read up to the first white space, '/' or '>', then the
    // attributes up to the '>' that ends the tag, as many bytes at a time as
    // the window holds.
    tag_.Reset();
    while (true) {
      if (pos_ == stop_) {
        if (tag_.pendingOffset() > mark_) {
          // A place a later failure of the tag refers to, kept before the
          // window moves on.
          mark_ = tag_.pendingOffset();
          markResolved_ = false;
        }
        if (!Fill(1)) {
          endCaused = true;
          return kUnexpectedEnd;
        }
      }
      const std::size_t nameBefore = tag_.nameSize();
      std::size_t used = 0;
      const XmlStartTagScan::Step step =
          tag_.Scan(std::string_view(bytes_ + pos_, stop_ - pos_), Offset(), used);
      // The name's bytes are the first of those taken, if any are.
      names_->Append(bytes_ + pos_, tag_.nameSize() - nameBefore);
      pos_ += used;
      if (step == XmlStartTagScan::Step::kError) {
        where = tag_.errorOffset();
        return tag_.error();
      }
      if (step == XmlStartTagScan::Step::kEnd)
        break;
    }
    topNameLength_ = names_->size() - nameStart;
    emptyElement = tag_.emptyElement();
    return nullptr;
  }
}

// Reads the next start tag (before the root: the prolog and the root's tag)
// and opens its element.
XmlStreamReader::Event XmlStreamReader::StartElement(bool beforeRoot) {
  bool emptyElement = false;
  bool endCaused = false;
  std::uint64_t where = 0;
  if (const char* error = ReadStartTag(beforeRoot, emptyElement, endCaused, where))
    return Fail(error, where, endCaused);
  return OpenElement(emptyElement);
}

XmlStreamReader::Event XmlStreamReader::OpenElement(bool emptyElement) {
  if (capturing_)
    AddCapturedNode();
  ++depth_;
  hasText_ = false;
  hasChild_ = false;
  inText_ = false;
  phase_ = Phase::kContent;
  emptyPending_ = emptyElement;
  return Event::kStart;
}

// Pops the element whose kEnd was the last event.
void XmlStreamReader::CloseTop() {
  names_->Pop(topNameLength_);
  --depth_;
  if (capturing_) {
    captureStarts_.pop_back();
    captureLevels_.pop_back();
    if (captureStarts_.empty()) {
      capturing_ = false;
      capture_.clear();
      capturedNodes_.clear();
      treeReady_ = false;
    }
  }
  if (depth_ == 0) {
    phase_ = Phase::kAfterRoot;
    stop_ = end_;  // a NUL after the root is passed over
    return;
  }
  names_->PopTrailer(topNameLength_, hasText_, hasChild_);
  inText_ = false;
}

// One step through the content of the innermost open element: nothing, or
// an event.
XmlStreamReader::Event XmlStreamReader::StepContent() {
  if (!inText_)
    SkipSpace();
  Mark();
  if (capturing_ && captureLevels_.back().content == kNoText)
    captureLevels_.back().content = CaptureOffset(mark_);
  const int c = Peek();
  if (c == '<') {
    const int second = Fill(2) ? static_cast<unsigned char>(bytes_[pos_ + 1]) : -1;
    if ((second == '!' && At(kCommentOpen)) || second == '?') {
      // A comment or processing instruction inside a text is cut out of it.
      const bool comment = second == '!';
      pos_ += (comment ? kCommentOpen : kInstructionOpen).size();
      if (!SkipPast(comment ? kCommentClose : kInstructionClose))
        return Fail(kUnexpectedEnd, mark_, true);
      return kNothing;
    }
    if (second == '/') {
      // The close tag ends at the first '>'; before it stands the name, and
      // white space may follow the name.
      pos_ += 2;
      const std::string_view name = names_->Top(topNameLength_);
      if (stop_ - pos_ > name.size() && bytes_[pos_ + name.size()] == '>' &&
          std::string_view(bytes_ + pos_, name.size()) == name &&
          name.find('>') == std::string_view::npos) {
        pos_ += name.size() + 1;
        return CloseElement();
      }
      std::size_t matched = 0;
      bool mismatch = false;
      bool trailingSpace = false;
      while (true) {
        if (pos_ == stop_ && !Fill(1))
          return Fail(kUnexpectedEnd, mark_, true);
        const char b = bytes_[pos_];
        if (b == '>')
          break;
        if (!mismatch) {
          if (!trailingSpace && matched < name.size() && b == name[matched])
            ++matched;
          else if (IsXmlSpace(b) && matched == name.size())
            trailingSpace = true;
          else
            mismatch = true;
        }
        ++pos_;
      }
      if (mismatch || matched != name.size())
        return Fail(kCloseMismatch, mark_, false);
      ++pos_;
      return CloseElement();
    }
    if (second == '!' && At(kCdataOpen)) {
      inText_ = false;
      pos_ += kCdataOpen.size();
      if (hasText_ && !hasChild_)
        return Fail(kDuplicatedCdata, Offset(), false);
      Mark();
      if (!SkipPast(kCdataClose))
        return Fail(kUnexpectedEnd, mark_, true);
      if (capturing_ && !hasText_) {
        CapturedNode& node = capturedNodes_[captureLevels_.back().node];
        node.text = CaptureOffset(mark_);
        node.textSize = CaptureOffset(Offset() - kCdataClose.size()) - node.text;
        node.asWritten = true;
      }
      hasText_ = true;
      return kNothing;
    }
    inText_ = false;
    hasChild_ = true;
    names_->PushTrailer(topNameLength_, hasText_, hasChild_);
    return StartElement(false);
  }
  // Character data, up to the next markup.
  const bool atEnd = c < 0;
  if (hasText_ && !inText_ && (!hasChild_ || atEnd))
    return Fail(kDuplicatedValue, mark_, atEnd);
  if (!SkipTo('<'))
    return Fail(kUnexpectedEnd, mark_, true);
  if (capturing_ && !hasChild_) {
    // The text runs on to here, over any comments since its start.
    CapturedNode& node = capturedNodes_[captureLevels_.back().node];
    if (!hasText_)
      node.text = CaptureOffset(mark_);
    node.textSize = CaptureOffset(Offset()) - node.text;
  }
  hasText_ = true;
  inText_ = true;
  return kNothing;
}

// After the root: white space, NUL bytes, comments and processing
// instructions are passed over, and so is stray text, whose first place is
// kept. A '<' followed by what may begin a name starts another element.
XmlStreamReader::Event XmlStreamReader::StepAfterRoot() {
  while (true) {
    int c = Peek();
    while (c == 0 || (c > 0 && IsXmlSpace(static_cast<char>(c)))) {
      ++pos_;
      c = Peek();
    }
    if (c < 0) {
      if (sourceFailed_)
        return FailSource();
      if (tooLarge_)
        return Fail(kTooLarge, 0, true);
      phase_ = Phase::kDone;
      return Event::kDone;
    }
    if (c == '<') {
      if (At(kCommentOpen)) {
        pos_ += kCommentOpen.size();
        SkipPast(kCommentClose);
        continue;
      }
      if (At(kInstructionOpen)) {
        pos_ += kInstructionOpen.size();
        SkipPast(kInstructionClose);
        continue;
      }
      const int next = Fill(2) ? static_cast<unsigned char>(bytes_[pos_ + 1]) : -1;
      if (next > 0 && IsXmlNameStart(static_cast<char>(next)))
        return Fail(kElementAfterRoot, Offset(), false);
    }
    if (!strayText_)
      strayText_ = PlaceOf(Offset());
    ++pos_;
    SkipTo('<');
  }
}

XmlStreamReader::Event XmlStreamReader::Next() {
  recordingTag_ = false;
  if (emptyPending_) {
    emptyPending_ = false;
    return CloseElement();
  }
  if (popPending_) {
    popPending_ = false;
    CloseTop();
  }
  while (true) {
    switch (phase_) {
      case Phase::kProlog: {
        if (Offset() == 0 && At(kByteOrderMark))
          pos_ += kByteOrderMark.size();
        return StartElement(true);
      }
      case Phase::kContent: {
        if (const Event event = StepContent(); event != kNothing)
          return event;
        break;
      }
      case Phase::kAfterRoot:
        return StepAfterRoot();
      case Phase::kDone:
        return Event::kDone;
      case Phase::kFailed:
        return Event::kError;
    }
  }
}

std::string_view XmlStreamReader::name() const {
  return names_->Top(topNameLength_);
}

void XmlStreamReader::Capture() {
  if (capturing_)
    return;
  FlushTag();
  if (!whole_)
    capture_ = std::move(tagBytes_);
  tagBytes_.clear();
  recordingTag_ = false;
  capturing_ = true;
  captureBase_ = tagStart_;
  captureFrom_ = pos_;
  captureStarts_.assign(1, 0);
  capturedNodes_.assign(1, CapturedNode{1, static_cast<std::uint32_t>(topNameLength_)});
  captureLevels_.assign(1, CaptureLevel{});
  treeReady_ = false;
}

// A start tag inside the captured element has been read: its node, the
// last child of the open element.
void XmlStreamReader::AddCapturedNode() {
  const auto index = static_cast<std::uint32_t>(capturedNodes_.size());
  CaptureLevel& parent = captureLevels_.back();
  if (parent.lastChild == 0)
    capturedNodes_[parent.node].firstChild = index - parent.node;
  else
    capturedNodes_[parent.lastChild].nextSibling = index - parent.lastChild;
  parent.lastChild = index;
  capturedNodes_.push_back(
      CapturedNode{CaptureOffset(tagStart_) + 1, static_cast<std::uint32_t>(topNameLength_)});
  captureLevels_.push_back(CaptureLevel{index});
}

// The element at the top ends here (its close tag read, or it was empty).
XmlStreamReader::Event XmlStreamReader::CloseElement() {
  popPending_ = true;
  if (!capturing_)
    return Event::kEnd;
  const CaptureLevel& level = captureLevels_.back();
  if (hasText_ && hasChild_) {
    // Mixed content: the text is the markup between the tags, as written,
    // from its first byte that is not white space.
    CapturedNode& node = capturedNodes_[level.node];
    node.text = level.content;
    node.textSize = CaptureOffset(mark_) - level.content;
    node.asWritten = true;
  }
  if (captureLevels_.size() == 1) {
    FlushCapture();
    BuildTree();
  }
  return Event::kEnd;
}

// Turns the captured nodes into the tree XmlDocument would build of the
// captured bytes. A text of character data is decoded beside them when it
// holds a reference or a comment.
void XmlStreamReader::BuildTree() {
  const std::string_view bytes = CaptureBytes();
  // A text holds a reference at an '&' and a comment or instruction cut out
  // at a '<'; most hold neither.
  const auto needsDecoding = [&bytes](const CapturedNode& node) {
    if (node.text == kNoText || node.asWritten)
      return false;
    const char* text = bytes.data() + node.text;
    return std::memchr(text, '&', node.textSize) != nullptr ||
           std::memchr(text, '<', node.textSize) != nullptr;
  };
  std::size_t decodedSize = 0;
  for (CapturedNode& node : capturedNodes_) {
    node.decode = needsDecoding(node);
    decodedSize += node.decode ? node.textSize : 0;
  }
  decoded_.clear();
  decoded_.resize(decodedSize);  // decoding never makes a text longer
  char* out = decoded_.data();

  tree_.assign(capturedNodes_.size(), XmlNode());
  for (std::size_t i = 0; i < capturedNodes_.size(); ++i) {
    const CapturedNode& from = capturedNodes_[i];
    XmlNode& node = tree_[i];
    node.name_ = bytes.data() + from.name;
    node.nameSize_ = from.nameSize;
    node.firstChild_ = from.firstChild;
    node.nextSibling_ = from.nextSibling;
    if (from.text == kNoText)
      continue;
    if (from.decode) {
      char* const start = out;
      out = DecodeCharacterData(bytes.substr(from.text, from.textSize), out);
      node.text_ = start;
      node.textSize_ = static_cast<std::uint32_t>(out - start);
    } else {
      node.text_ = bytes.data() + from.text;
      node.textSize_ = from.textSize;
    }
  }
  treeReady_ = true;
}

std::string_view XmlStreamReader::CaptureBytes() const {
  if (whole_)
    return {bytes_ + captureBase_, static_cast<std::size_t>(Offset() - captureBase_)};
  return capture_;
}

std::string_view XmlStreamReader::captured() const {
  if (!capturing_)
    return {};
  FlushCapture();
  return CaptureBytes().substr(captureStarts_.back());
}

bool XmlStreamReader::TakeCapturedTree(std::vector<XmlNode>& nodes, std::vector<char>& texts) {
  if (!treeReady_)
    return false;
  nodes = std::move(tree_);
  texts = std::move(decoded_);
  tree_.clear();
  decoded_.clear();
  treeReady_ = false;
  return true;
}

std::optional<std::string> XmlRootName(std::string_view text) {
  XmlStreamReader reader(text);
  if (reader.Next() != XmlStreamReader::Event::kStart)
    return std::nullopt;
  return std::string(reader.name());
}
