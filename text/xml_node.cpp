#include "text/xml_node.h"

#include <new>
#include <utility>

XmlNode::~XmlNode() {
  // Detach all descendants into one flat list; each node is then destroyed
  // with an empty child list.
  std::vector<std::unique_ptr<XmlNode>> pending = std::move(children);
  try {
    while (!pending.empty()) {
      std::unique_ptr<XmlNode> node = std::move(pending.back());
      pending.pop_back();
      if (!node)
        continue;  // moved out before memory ran out
      for (auto& child : node->children) {
        pending.push_back(std::move(child));
      }
      node->children.clear();
    }
  } catch (const std::bad_alloc&) {
    // No memory to grow the list (a destructor must not throw): what is
    // left is destroyed node by node through the nodes' own destructors,
    // which free memory as they go.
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
