#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "xml/xml_node.h"

// The value of the attribute of `element` whose local name (without a
// namespace prefix) is `localName`, with its entity and character references
// decoded; no value when the start tag has no such attribute. The XML
// readers have checked the tag: every value is quoted, and no name stands
// twice in it.
//
// The start tag is read where the element's name stands in the parsed text,
// which XmlDocument leaves as it was (only texts between tags are decoded in
// place): the text must still be alive.
std::optional<std::string> XmlAttribute(const XmlNode& element, std::string_view localName);
