#include "text/xml_node.h"

#include <utility>

XmlNode::~XmlNode() {
  // Detach all descendants into one flat list; each node is then destroyed
  // with an empty child list.
  std::vector<std::unique_ptr<XmlNode>> pending = std::move(children);
  while (!pending.empty()) {
    std::unique_ptr<XmlNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->children) {
      pending.push_back(std::move(child));
    }
    node->children.clear();
  }
}

const XmlNode* XmlNode::FindChild(std::string_view childName) const {
  for (const auto& child : children) {
    if (child->LocalName() == childName) {
      return child.get();
    }
  }
  return nullptr;
}
