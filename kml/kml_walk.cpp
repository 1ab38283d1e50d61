#include "kml/kml_walk.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record_string.h"
#include "kml/kml_document_checks.h"
#include "kml/kml_placemark.h"
#include "kml/kml_stream_walk.h"
#include "kml/kmz_links.h"
#include "pois/walk_output.h"
#include "text/utf.h"

namespace {

bool IsContainer(const XmlNode& node) {
  return IsKmlContainerName(node.LocalName());
}

// A folder being walked, with the next of its children to look at.
struct FolderFrame : KmlFolder {
  const XmlNode* node = nullptr;
  const XmlNode* nextChild = nullptr;
};

// Enters a folder or document.
FolderFrame EnterFolder(const std::u16string* prefix, const XmlNode& folder, SkipTally* skipped,
                        WalkOutput& output) {
  const XmlNode* name = folder.FindChild("name");
  const std::string_view ownText =
      name != nullptr && name->text() ? *name->text() : std::string_view();
  FolderFrame frame{EnterKmlFolder(prefix, ownText, skipped, output)};
  frame.node = &folder;
  frame.nextChild = folder.firstChild();
  return frame;
}

// Walks the folders on `stack` depth first, in document order; network links
// are followed when `links` is given.
int Walk(std::vector<FolderFrame>& stack, PtrList<PoiGroup>& groups, KmlPois& pois,
         KmzLinks* links) {
  while (!stack.empty()) {
    FolderFrame& top = stack.back();
    if (top.nextChild == nullptr) {
      if (!top.groupIndex)
        pois.AddFolderWithoutPois(std::u16string(StoredRecordText(top.fullName)),
                                  !top.holdsFolders && top.placemarks == 0);
      stack.pop_back();
      continue;
    }
    const XmlNode& child = *top.nextChild;
    top.nextChild = child.nextSibling();
    if (child.LocalName() == "Placemark") {
      if (ImportKmlPlacemark(top, child, groups, pois) == 0)
        return 0;
    } else if (IsContainer(child)) {
      top.holdsFolders = true;
      stack.push_back(EnterFolder(&top.fullName, child, top.skipped, *top.output));
    } else if (links != nullptr && child.LocalName() == "NetworkLink") {
      top.holdsFolders = true;
      if (WalkKmzLink(*links, child, &top.fullName, links->firstEntry(), 0, *top.skipped,
                      *top.output, groups, pois) == 0)
        return 0;
    }
  }
  return 1;
}

// The placemarks below `node`: all of them, or only those the walk reaches
// (children of `node` and of the folders and documents nested in it).
std::size_t CountPlacemarks(const XmlNode& node, bool reachedOnly) {
  std::size_t count = 0;
  std::vector<const XmlNode*> pending{&node};
  while (!pending.empty()) {
    const XmlNode* current = pending.back();
    pending.pop_back();
    for (const XmlNode* child = current->firstChild(); child != nullptr;
         child = child->nextSibling()) {
      if (child->LocalName() == "Placemark")
        ++count;
      if (!reachedOnly || IsContainer(*child))
        pending.push_back(child);
    }
  }
  return count;
}

// The elements of that local name at any depth below `node`.
std::size_t CountElements(const XmlNode& node, std::string_view localName) {
  std::size_t count = 0;
  std::vector<const XmlNode*> pending{&node};
  while (!pending.empty()) {
    const XmlNode* current = pending.back();
    pending.pop_back();
    for (const XmlNode* child = current->firstChild(); child != nullptr;
         child = child->nextSibling()) {
      count += child->LocalName() == localName ? 1 : 0;
      pending.push_back(child);
    }
  }
  return count;
}

// What Google Earth wraps around a saved folder: a Document holding no
// placemark or network link of its own and exactly one Document or Folder
// (styles, schemas and the like aside), which itself holds folders but no
// placemark of its own. The inner container, else null.
const XmlNode* SavedFolderInside(const XmlNode& walked) {
  if (walked.LocalName() != "Document")
    return nullptr;
  const XmlNode* inner = nullptr;
  for (const XmlNode* child = walked.firstChild(); child != nullptr; child = child->nextSibling()) {
    if (child->LocalName() == "Placemark" || child->LocalName() == "NetworkLink")
      return nullptr;
    if (IsContainer(*child)) {
      if (inner != nullptr)
        return nullptr;
      inner = child;
    }
  }
  if (inner == nullptr)
    return nullptr;
  bool holdsFolders = false;
  for (const XmlNode* child = inner->firstChild(); child != nullptr; child = child->nextSibling()) {
    if (child->LocalName() == "Placemark")
      return nullptr;
    holdsFolders = holdsFolders || IsContainer(*child);
  }
  return holdsFolders ? inner : nullptr;
}

}  // namespace

int ImportKmlFolder(const std::optional<std::u16string>& prefix, const XmlNode& folder,
                    PtrList<PoiGroup>& groups, KmlPois& pois) {
  WalkOutput output(false);
  std::vector<FolderFrame> stack;
  stack.push_back(EnterFolder(prefix ? &*prefix : nullptr, folder, nullptr, output));
  return Walk(stack, groups, pois, nullptr);
}

int ImportKmlDocument(const XmlNode& root, PtrList<PoiGroup>& groups, KmlPois& pois,
                      const std::string& fileName, KmzLinks* links) {
  const char* file = fileName.c_str();
  if (root.LocalName() != "kml")
    return RefuseNotKml(root.name(), file);
  // The walked element: the first Document, Folder or Placemark below the
  // root (NetworkLinkControl, styles and the like before it are skipped).
  const XmlNode* walked = nullptr;
  for (const XmlNode* child = root.firstChild(); child != nullptr; child = child->nextSibling()) {
    if (IsContainer(*child) || child->LocalName() == "Placemark") {
      walked = child;
      break;
    }
  }
  if (walked == nullptr) {
    RootChildNames holds;
    for (const XmlNode* child = root.firstChild(); child != nullptr; child = child->nextSibling())
      holds.Add(child->name());
    return RefuseNothingWalked(root.name(), holds, file);
  }
  // A file saved by Google Earth gives the groups of the folder it saved.
  while (const XmlNode* inner = SavedFolderInside(*walked)) walked = inner;
  std::size_t all = CountPlacemarks(root, false);
  std::size_t reached = walked->LocalName() == "Placemark" ? 1 : CountPlacemarks(*walked, true);
  if (CheckUnreachedPlacemarks(all, reached, walked->name(), file) == 0)
    return 0;

  SkipTally skipped;
  WalkOutput output(false);
  FolderFrame frame;
  frame.node = walked;
  frame.skipped = &skipped;
  frame.output = &output;
  if (const XmlNode* name = walked->FindChild("name"); name != nullptr && name->text())
    frame.fullName = Utf8ToUtf16(*name->text());
  KeepStorable(frame.fullName);

  if (walked->LocalName() == "Placemark") {
    // A lone placemark: one group named after it.
    if (ImportKmlPlacemark(frame, *walked, groups, pois) == 0)
      return 0;
  } else {
    // Placemarks directly in the walked element make one group named after
    // it; its folders and documents are imported without prefix.
    for (const XmlNode* child = walked->firstChild(); child != nullptr;
         child = child->nextSibling()) {
      if (child->LocalName() == "Placemark") {
        if (ImportKmlPlacemark(frame, *child, groups, pois) == 0)
          return 0;
      } else if (IsContainer(*child)) {
        std::vector<FolderFrame> stack;
        stack.push_back(EnterFolder(nullptr, *child, &skipped, output));
        if (Walk(stack, groups, pois, links) == 0)
          return 0;
      } else if (links != nullptr && child->LocalName() == "NetworkLink") {
        // A linked document stands in the link's place, like a Document.
        if (WalkKmzLink(*links, *child, nullptr, links->firstEntry(), 0, skipped, output, groups,
                        pois) == 0)
          return 0;
      }
    }
  }

  // The placemarks of the documents that links inside an archive stand for.
  if (links != nullptr) {
    all += links->tally.all;
    reached += links->tally.reached;
  }
  // Network links that were not followed name other files.
  std::size_t unfollowed = 0;
  if (reached == 0)
    unfollowed = links == nullptr ? CountElements(*walked, "NetworkLink") : links->tally.skipped;
  return CheckWalkResult(all, reached, unfollowed, skipped, pois.Count(), walked->name(), file);
}
