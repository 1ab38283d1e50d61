#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// One element of a parsed XML document: its tag name, at most one text and
// its child elements in document order, reached through the first child and
// each child's next sibling. Nodes live in one array (of XmlDocument, or of
// the element XmlStreamReader captured), in document order, and refer to each other by their
// distance in that array; names and texts are views into the parsed text (or into texts the
// document keeps), which must outlive the nodes.
class XmlNode {
 public:
  std::string_view name() const { return {name_, nameSize_}; }
  // No value for an element without text (empty content or white space
  // only); an empty CDATA section gives an empty string.
  std::optional<std::string_view> text() const {
    if (text_ == nullptr)
      return std::nullopt;
    return std::string_view(text_, textSize_);
  }
  const XmlNode* firstChild() const { return firstChild_ == 0 ? nullptr : this + firstChild_; }
  const XmlNode* nextSibling() const { return nextSibling_ == 0 ? nullptr : this + nextSibling_; }

  // The first child whose local name equals `childName` byte for byte, or
  // null.
  const XmlNode* FindChild(std::string_view childName) const;

  // The tag name without its namespace prefix: the part after the first ':'.
  // Names are short: a plain loop finds the ':' faster than a search call.
  std::string_view LocalName() const {
    for (std::uint32_t i = 0; i < nameSize_; ++i) {
      if (name_[i] == ':')
        return {name_ + i + 1, nameSize_ - i - 1};
    }
    return name();
  }

 private:
  friend class XmlStreamReader;

  const char* name_ = nullptr;
  const char* text_ = nullptr;
  std::uint32_t nameSize_ = 0;
  std::uint32_t textSize_ = 0;
  // Distances in the node array to the first child and to the next sibling,
  // both later in document order; 0 for none.
  std::uint32_t firstChild_ = 0;
  std::uint32_t nextSibling_ = 0;
};
