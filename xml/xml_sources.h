#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "text/messages.h"
#include "xml/xml_stream_reader.h"

// Sources of the bytes of a document for XmlStreamReader.

// The text held in memory, which must outlive the source.
inline XmlStreamReader::Source TextSource(const std::string& text) {
  return [&text, at = std::size_t{0}](std::span<char> out) mutable -> std::ptrdiff_t {
    const std::size_t size = std::min(out.size(), text.size() - at);
    std::memcpy(out.data(), text.data() + at, size);
    at += size;
    return static_cast<std::ptrdiff_t>(size);
  };
}

// A document read piece by piece from its start by `reader` (a file, an
// archive entry as it inflates), whose first bytes `head` were read already.
// `Reader::Read(std::span<char>, std::string& why)` gives the number of
// bytes read, 0 at the end, or -1 with `why` set; the source then says
// "<label>: <why>" as an error through `messages`, which must outlive it.
template <typename Reader>
XmlStreamReader::Source ChunkSource(std::shared_ptr<Reader> reader, std::string head,
                                    std::string label, Messages& messages) {
  return [reader = std::move(reader), head = std::move(head), at = std::size_t{0},
          label = std::move(label), &messages](std::span<char> out) mutable -> std::ptrdiff_t {
    if (at < head.size()) {
      const std::size_t size = std::min(out.size(), head.size() - at);
      std::memcpy(out.data(), head.data() + at, size);
      at += size;
      return static_cast<std::ptrdiff_t>(size);
    }
    std::string why;
    const std::ptrdiff_t read = reader->Read(out, why);
    if (read < 0)
      messages.Error(label + ": " + why);
    return read;
  };
}
