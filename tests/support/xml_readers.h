#pragma once

// What the two XML readers make of the same bytes, each written as one line,
// so that tests and the differential fuzz target compare them directly:
// every element as it starts ("<name ") and as it ends (">" and its subtree:
// name, ="text" when it has one, (children)), or the failure with its place.
// The stream reader's subtrees are its captured bytes parsed, and the tree
// it builds itself of the captured root must be the same.

#include <cstddef>
#include <string>
#include <string_view>

#include "text/text_position.h"
#include "xml/xml_document.h"
#include "xml/xml_stream_reader.h"

namespace xmlreaders {

inline std::string Describe(const XmlNode& node) {
  std::string out(node.name());
  if (node.text())
    out += "=\"" + std::string(*node.text()) + "\"";
  if (node.firstChild() != nullptr) {
    out += "(";
    for (const XmlNode* child = node.firstChild(); child != nullptr; child = child->nextSibling())
      out += (child == node.firstChild() ? "" : ",") + Describe(*child);
    out += ")";
  }
  return out;
}

inline std::string Place(std::size_t line, std::size_t column) {
  return std::to_string(line) + ":" + std::to_string(column);
}

// Recursive: for small documents only.
inline void Events(const XmlNode& node, std::string& out) {
  out += "<" + std::string(node.name()) + " ";
  for (const XmlNode* child = node.firstChild(); child != nullptr; child = child->nextSibling())
    Events(*child, out);
  out += ">" + Describe(node) + " ";
}

inline std::string TreeResult(std::string_view text) {
  // Parsed in place, so that after a failure the copy holds the normalised
  // line ends to which the offset of the failure refers.
  std::string copy(text);
  XmlDocument document;
  if (document.ParseInPlace(copy) == 0)
    return std::string("error: ") + document.error() + " at " +
           TextPosition(copy, document.errorOffset()) + " (" +
           std::to_string(document.errorOffset()) + ")";
  std::string out;
  Events(*document.root(), out);
  return out;
}

// Reads the whole document, capturing the root; `stray` receives the place
// of the first stray text after the root, if there is one.
inline std::string StreamResult(XmlStreamReader& reader, std::string* stray = nullptr) {
  std::string out;
  while (true) {
    switch (reader.Next()) {
      case XmlStreamReader::Event::kStart:
        out += "<" + std::string(reader.name()) + " ";
        if (reader.depth() == 1)
          reader.Capture();
        break;
      case XmlStreamReader::Event::kEnd: {
        // An element below the root is parsed in the content of another
        // element, so that a name such as "!DOCTYPE" is an element's name as
        // it was in the document; the root on its own.
        const bool root = reader.depth() == 1;
        const std::string bytes =
            root ? std::string(reader.captured()) : "<_>" + std::string(reader.captured()) + "</_>";
        XmlDocument element;
        if (element.Parse(bytes) == 0 || (!root && element.root()->firstChild() == nullptr))
          return "captured bytes do not parse: " + bytes;
        const XmlNode& node = root ? *element.root() : *element.root()->firstChild();
        if (node.name() != reader.name() || node.nextSibling() != nullptr)
          return "end of " + std::string(reader.name()) + " is not the end of " +
                 std::string(node.name());
        const std::string described = Describe(node);
        if (root) {
          // The tree the stream reader built of the captured element.
          if (reader.capturedTree() == nullptr)
            return "no tree of the captured element";
          if (Describe(*reader.capturedTree()) != described)
            return "captured tree " + Describe(*reader.capturedTree()) + " is not " + described;
        }
        out += ">" + described + " ";
        break;
      }
      case XmlStreamReader::Event::kDone:
        if (stray != nullptr && reader.strayText())
          *stray = Place(reader.strayText()->line, reader.strayText()->column);
        return out;
      case XmlStreamReader::Event::kError: {
        if (reader.error() == nullptr)
          return "source failed";
        const auto& place = reader.errorPlace();
        return std::string("error: ") + reader.error() + " at " + Place(place.line, place.column) +
               " (" + std::to_string(place.offset) + ")";
      }
    }
  }
}

}  // namespace xmlreaders
