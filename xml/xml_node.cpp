/*
 * Finds a direct child by following the sibling links, so deeper descendants are not searched.
 */
#include "xml/xml_node.h"

const XmlNode* XmlNode::FindChild(std::string_view childName) const {
  for (const XmlNode* child = firstChild(); child != nullptr; child = child->nextSibling()) {
    if (child->LocalName() == childName) {
      return child;
    }
  }
  return nullptr;
}
