#include "xml/xml_document.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "text/text_position.h"
#include "xml/xml_errors.h"
#include "xml/xml_stream_reader.h"

// The tree is what the stream reader builds of the root element when it is
// asked to capture it, read in place from the text held whole: one grammar
// for both readers.
int XmlDocument::Run(std::string_view text) {
  nodes_.clear();
  decoded_.clear();
  error_ = nullptr;
  errorOffset_ = 0;
  strayTextPosition_.reset();
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
    nodes_.emplace_back();
    error_ = xmlerror::kTooLarge;
    return 0;
  }
  XmlStreamReader reader(text);
  while (true) {
    switch (reader.Next()) {
      case XmlStreamReader::Event::kStart:
        if (reader.depth() == 1)
          reader.Capture();
        break;
      case XmlStreamReader::Event::kEnd:
        if (reader.depth() == 1)
          reader.TakeCapturedTree(nodes_, decoded_);
        break;
      case XmlStreamReader::Event::kDone:
        if (const auto& stray = reader.strayText())
          strayTextPosition_ = TextPosition(text, static_cast<std::size_t>(stray->offset));
        return 1;
      case XmlStreamReader::Event::kError:
        // What had been read is not kept: the tree is taken only whole.
        nodes_.assign(1, XmlNode());
        decoded_.clear();
        error_ = reader.error();
        errorOffset_ = static_cast<std::size_t>(reader.errorPlace().offset);
        return 0;
    }
  }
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
  return Run(text);
}

int XmlDocument::ParseInPlace(std::string& text) {
  const std::size_t normalized = NormalizeLineEnds(text.data(), text.size());
  text.erase(normalized);
  return Run(text);
}
