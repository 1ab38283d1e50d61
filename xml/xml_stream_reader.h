#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_node.h"
#include "xml/xml_start_tag.h"

// Reads an XML document in one pass through a window of fixed size, pulling
// its bytes in chunks from a source (a file, an archive entry as it inflates,
// a conversion from another encoding), or in place from a text held whole,
// and reports its elements as they start and end. It is the one reader of
// XML's grammar: XmlDocument builds its tree from it, so that both accept and
// refuse the same documents with the same messages at the same places. It
// keeps none of the document but the names of the open elements: what a
// reader needs of an element's texts it asks for by capturing the element,
// whose bytes as written and whose tree (the very names and texts the element
// has in the tree of the whole document) are then handed out at its end.
//
// Besides elements, texts, CDATA sections, comments, processing instructions
// (which end at "?>"), a byte-order mark and a document type declaration:
// - line ends are normalised before anything else: CR LF and a lone CR are
//   read as LF (a "&#13;" reference still gives a CR);
// - a NUL byte before the end of the root element is an error ("NUL
//   character") at its place;
// - after the end of the root element, white space, comments, processing
//   instructions, NUL bytes and stray text are passed over (the place of the
//   first stray text is kept for a warning), and the start tag of another
//   element is an error ("element after the end of the root element").
class XmlStreamReader {
 public:
  // Fills the buffer with the next bytes of the document and returns their
  // number: 0 at the end of the document, negative when reading failed.
  using Source = std::function<std::ptrdiff_t(std::span<char>)>;

  enum class Event {
    kStart,  // an element started: name(), depth()
    kEnd,    // the element of the last kStart at this depth ended
    kDone,   // the document is complete and well-formed
    kError,  // the document is refused (error()), or the source failed
  };

  // A place in the document: line and column from 1 (the column counted in
  // characters), and the offset in bytes after line-end normalisation.
  struct Place {
    std::size_t line = 1;
    std::size_t column = 1;
    std::uint64_t offset = 0;
  };

  static constexpr std::size_t kDefaultWindow = 256 * 1024;

  explicit XmlStreamReader(Source source, std::size_t window = kDefaultWindow);
  // Reads a document held whole in memory, in place: nothing of it is
  // copied, and the names and texts of a captured tree that need no decoding
  // point into `text`, which must outlive the reader and the tree. Its line
  // ends must be normalised already (NormalizeLineEnds): a CR is read as it
  // stands.
  explicit XmlStreamReader(std::string_view text);
  XmlStreamReader(const XmlStreamReader&) = delete;
  XmlStreamReader& operator=(const XmlStreamReader&) = delete;
  ~XmlStreamReader();

  Event Next();

  // Lines and columns are not counted from here on: the places of failures
  // and of stray text are then not to be used (for a second reading of a
  // document already found well formed).
  void StopCountingPlaces() { countPlaces_ = false; }

  // The tag name of the element of the last kStart or kEnd, valid until the
  // next call of Next.
  std::string_view name() const;
  // The number of elements open, the element of the last event included: 1
  // for the root.
  std::size_t depth() const { return depth_; }

  // Right after a kStart: keep the bytes of this element, from the '<' of its
  // start tag to the '>' of its close tag. Inside a captured element, every
  // element is captured.
  void Capture();
  // At the kEnd of a captured element (or of one inside it): its bytes.
  std::string_view captured() const;
  // At the kEnd of the element on which Capture was called: its tree, with
  // the names and texts XmlDocument gives its elements (references decoded,
  // comments cut out of a text, mixed content as written); valid until the
  // next call of Next.
  const XmlNode* capturedTree() const { return treeReady_ ? tree_.data() : nullptr; }
  // At the same kEnd: moves that tree into `nodes` and the storage of its
  // decoded texts into `texts`, which must be kept with it; false when there
  // is no tree to take.
  bool TakeCapturedTree(std::vector<XmlNode>& nodes, std::vector<char>& texts);

  // After kError: the message, null when the source failed (its reason is
  // the source's to tell), and where the failure was found.
  const char* error() const { return error_; }
  const Place& errorPlace() const { return errorPlace_; }
  // After kDone: where the first stray text after the root element stands,
  // if there is any.
  const std::optional<Place>& strayText() const { return strayText_; }

 private:
  class NameStack;
  enum class Phase { kProlog, kContent, kAfterRoot, kDone, kFailed };

  // Byte access through the window.
  std::size_t Available() const { return stop_ - pos_; }
  bool Fill(std::size_t need);
  void Slide();
  bool ReadChunk();
  int Peek() { return (pos_ < stop_ || Fill(1)) ? static_cast<unsigned char>(bytes_[pos_]) : -1; }
  bool At(std::string_view token);
  std::uint64_t Offset() const { return base_ + pos_; }
  bool AtEnd() { return Peek() < 0; }
  void SkipSpace();
  bool SkipPast(std::string_view token);
  bool SkipTo(char c);

  // Places.
  void Mark() { mark_ = Offset(), markResolved_ = false; }
  void CountTo(std::uint64_t offset);
  Place PlaceOf(std::uint64_t offset);

  Event Fail(const char* reason, std::uint64_t offset, bool endCaused);
  Event FailSource();

  // The grammar.
  const char* ReadStartTag(bool beforeRoot, bool& emptyElement, bool& endCaused,
                           std::uint64_t& where);
  const char* SkipDoctype(bool& endCaused);
  // StepContent's result when a step read something but has nothing to
  // report.
  static constexpr Event kNothing = static_cast<Event>(-1);
  Event StepContent();
  Event StepAfterRoot();
  Event StartElement(bool beforeRoot);
  Event OpenElement(bool emptyElement);
  void CloseTop();
  Event CloseElement();
  // Appends the window's bytes up to the cursor to the captured ones: when
  // the window moves on, and when the captured bytes are wanted.
  void FlushCapture() const;
  void FlushTag();

  Source source_;
  std::unique_ptr<char[]> window_;
  const char* bytes_;  // the window, or the text read in place
  std::size_t capacity_;
  std::size_t pos_ = 0;     // next byte to read
  std::size_t end_ = 0;     // end of the bytes in the window
  std::size_t stop_ = 0;    // end of the bytes visible: before a NUL in the prolog and content
  std::uint64_t base_ = 0;  // offset of window_[0] in the document
  bool sourceEnded_ = false;
  bool sourceFailed_ = false;
  bool pendingCr_ = false;          // the last byte read was a CR: an LF next is dropped
  std::uint64_t nul_ = UINT64_MAX;  // offset of the first NUL read
  bool tooLarge_ = false;
  bool whole_ = false;  // the text is held whole and read in place
  // A '<' has been read: a text that ends from here on ends inside the
  // document, one that ends before holds none.
  bool begun_ = false;
  XmlStartTagScan tag_;

  bool countPlaces_ = true;
  // Line and column counted up to `counted_`.
  std::uint64_t counted_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 1;
  // The start of the construct being read, where its failure is reported.
  std::uint64_t mark_ = 0;
  bool markResolved_ = false;
  Place markPlace_;

  Phase phase_ = Phase::kProlog;
  std::unique_ptr<NameStack> names_;
  std::size_t topNameLength_ = 0;  // of the innermost open element, on top of names_
  std::size_t depth_ = 0;
  // State of the innermost open element, as the tree reader keeps it: it has
  // a text, it has a child element, and the last content read was character
  // data (with at most comments since).
  bool hasText_ = false;
  bool hasChild_ = false;
  bool inText_ = false;
  bool popPending_ = false;    // the last event was a kEnd
  bool emptyPending_ = false;  // the last kStart was of an empty element

  // The start tag being read, kept from its '<' until its kStart is
  // reported, in case it is captured.
  bool recordingTag_ = false;
  std::size_t tagFrom_ = 0;
  std::string tagBytes_;
  std::uint64_t tagStart_ = 0;

  // The captured element: its bytes so far (appended as they are wanted,
  // even by a const reader), the offset of its first byte, where the
  // window's bytes not yet appended begin, and where each open element
  // inside it begins in `capture_`.
  bool capturing_ = false;
  mutable std::string capture_;
  std::uint64_t captureBase_ = 0;
  mutable std::size_t captureFrom_ = 0;
  std::vector<std::size_t> captureStarts_;

  // The tree of the captured element as it is read: per element the places
  // of its name and text in `capture_` and the distances to its first child
  // and next sibling; per open element where its content begins.
  // Offsets in the captured bytes, which are fewer than 4 GiB as the document
  // is.
  static constexpr std::uint32_t kNoText = UINT32_MAX;
  struct CapturedNode {
    std::uint32_t name = 0;
    std::uint32_t nameSize = 0;
    std::uint32_t text = kNoText;
    std::uint32_t textSize = 0;
    std::uint32_t firstChild = 0;
    std::uint32_t nextSibling = 0;
    bool asWritten = false;  // a CDATA section or mixed content: nothing to decode
    bool decode = false;     // its text holds a reference or a comment cut out
  };
  struct CaptureLevel {
    std::uint32_t node = 0;
    std::uint32_t lastChild = 0;
    std::uint32_t content = kNoText;  // the first byte of the content that is not white space
  };
  void AddCapturedNode();
  void BuildTree();
  std::uint32_t CaptureOffset(std::uint64_t offset) const {
    return static_cast<std::uint32_t>(offset - captureBase_);
  }
  // The bytes captured so far.
  std::string_view CaptureBytes() const;
  std::vector<CapturedNode> capturedNodes_;
  std::vector<CaptureLevel> captureLevels_;
  std::vector<XmlNode> tree_;
  std::vector<char> decoded_;  // the texts with references or comments, decoded
  bool treeReady_ = false;

  const char* error_ = nullptr;
  Place errorPlace_;
  std::optional<Place> strayText_;
};

// The name of the first element of the XML text `text` (the root), read as
// both readers read the prolog and the start tag; none when the text fails
// before that start tag ends. Line ends do not matter here.
std::optional<std::string> XmlRootName(std::string_view text);
