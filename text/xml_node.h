#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One element of a parsed XML document: its tag name, at most one text and
// its child elements in document order.
struct XmlNode {
  XmlNode() = default;
  // Releases the subtree without recursion, so that any nesting depth is safe.
  ~XmlNode();
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;

  // The first child whose local name equals `childName` byte for byte, or
  // null.
  const XmlNode* FindChild(std::string_view childName) const;

  // The tag name without its namespace prefix: the part after the first ':'.
  std::string_view LocalName() const {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
  }

  // Points into the parsed text, which must outlive the node.
  std::string_view name;
  // No value for an element without text (empty content or white space
  // only); an empty CDATA section gives an empty string.
  std::optional<std::string> text;
  std::vector<std::unique_ptr<XmlNode>> children;
};
