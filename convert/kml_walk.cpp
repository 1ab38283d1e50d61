#include "convert/kml_walk.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record_string.h"
#include "convert/kml_coordinates.h"
#include "convert/kmz_links.h"
#include "convert/position_messages.h"
#include "convert/storable_text.h"
#include "text/utf.h"

namespace {

// What the placemarks of a walk that gave no POI held instead of a Point:
// the geometry's element name (or "no geometry"), with its count.
using SkipTally = std::map<std::string, std::size_t>;

bool IsContainer(const XmlNode& node) {
  return node.LocalName() == "Folder" || node.LocalName() == "Document";
}

// A folder being walked. Its full name is kept to at most one unit more than
// a record stores: that is all a group name, its own or a nested folder's,
// can take from it, and it keeps deep nesting cheap.
struct FolderFrame {
  const XmlNode* node = nullptr;
  std::u16string fullName;
  std::optional<std::int32_t> groupIndex;
  const XmlNode* nextChild = nullptr;
  int placemarks = 0;  // seen so far, for messages
  SkipTally* skipped = nullptr;
  // Inside a KMZ archive: the entry of the document the folder lies in, and
  // the number of network links followed to reach that document.
  const std::string* entry = nullptr;
  int depth = 0;
};

// The network links of a walk inside a KMZ archive.
struct LinkWalk {
  KmzLinks* links = nullptr;
  std::size_t skipped = 0;  // links not followed
  std::size_t all = 0;      // placemarks of the documents followed
  std::size_t reached = 0;  // those of them that the walk reaches
};

void KeepStorable(std::u16string& fullName) {
  if (fullName.size() > kMaxRecordStringUnits + 1)
    fullName.resize(kMaxRecordStringUnits + 1);
}

std::string FolderLabel(const FolderFrame& folder) {
  return "folder " + Shown(Utf16ToUtf8(folder.fullName));
}

std::string PlacemarkLabel(const FolderFrame& folder, int number, const XmlNode* name) {
  std::string label = "placemark " + std::to_string(number);
  if (name != nullptr && name->text())
    label += " " + Shown(*name->text());
  return label + " in " + FolderLabel(folder);
}

// Enters a folder or document; one without a name of its own is named after
// `fallbackName` (the network link that stands for it) when that has text.
FolderFrame EnterFolder(const std::u16string* prefix, const XmlNode& folder, SkipTally* skipped,
                        const XmlNode* fallbackName = nullptr) {
  const XmlNode* name = folder.FindChild("name");
  if ((name == nullptr || !name->text() || name->text()->empty()) && fallbackName != nullptr)
    name = fallbackName;
  const std::string ownText(name != nullptr && name->text() ? *name->text() : std::string_view());
  std::printf("encoding %s...\n", ownText.c_str());

  FolderFrame frame;
  frame.node = &folder;
  frame.nextChild = folder.firstChild();
  frame.skipped = skipped;
  if (prefix != nullptr) {
    frame.fullName = *prefix;
    frame.fullName += u'_';
  }
  frame.fullName += Utf8ToUtf16(ownText);
  KeepStorable(frame.fullName);
  return frame;
}

void CreateGroup(FolderFrame& folder, PtrList<PoiGroup>& groups) {
  auto group = std::make_unique<PoiGroup>();
  group->InitNew(
      Storable(folder.fullName, [&folder] { return "the full name of " + FolderLabel(folder); }));
  folder.groupIndex = groups.Push(std::move(group));
}

int Unusable(const std::string& placemark, const std::string& why) {
  std::fprintf(stderr, "igoconv: %s: %s\n", placemark.c_str(), why.c_str());
  return 0;
}

// The Points of a placemark: its own, or each of its MultiGeometry, nested
// ones included, in document order.
void CollectPoints(const XmlNode& placemark, std::vector<const XmlNode*>& points) {
  if (const XmlNode* point = placemark.FindChild("Point")) {
    points.push_back(point);
    return;
  }
  struct Open {
    const XmlNode* node;
    const XmlNode* next;
  };
  std::vector<Open> open{{&placemark, placemark.firstChild()}};
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next == nullptr) {
      open.pop_back();
      continue;
    }
    const XmlNode& child = *top.next;
    top.next = child.nextSibling();
    if (child.LocalName() == "MultiGeometry")
      open.push_back({&child, child.firstChild()});
    else if (child.LocalName() == "Point" && open.size() > 1)
      points.push_back(&child);
  }
}

// The element that stands where a placemark has no Point, for messages.
std::string GeometryName(const XmlNode& placemark) {
  for (const XmlNode* child = placemark.firstChild(); child != nullptr;
       child = child->nextSibling()) {
    const std::string_view name = child->LocalName();
    if (name == "Point" || name == "LineString" || name == "LinearRing" || name == "Polygon" ||
        name == "MultiGeometry" || name == "Model" || name == "Track" || name == "MultiTrack")
      return std::string(name);
  }
  return "no geometry";
}

int ImportPlacemark(FolderFrame& folder, const XmlNode& placemark, PtrList<PoiGroup>& groups,
                    KmlPois& pois) {
  const int number = ++folder.placemarks;
  const XmlNode* name = placemark.FindChild("name");
  const XmlNode* description = placemark.FindChild("description");
  std::vector<const XmlNode*> points;
  CollectPoints(placemark, points);

  std::vector<KmlCoordinates> positions;
  for (const XmlNode* point : points) {
    const XmlNode* coordinates = point->FindChild("coordinates");
    if (coordinates == nullptr || !coordinates->text())
      continue;
    const std::string_view text = *coordinates->text();
    const KmlCoordinates position = ReadKmlCoordinates(text);
    if (position.status != KmlCoordinates::Status::kOk)
      return Unusable(PlacemarkLabel(folder, number, name),
                      UnusablePosition(position, text, PositionForm::kKmlCoordinates));
    positions.push_back(position);
  }
  if (positions.empty()) {
    std::fprintf(stderr, "igoconv: warning: %s has no Point coordinates, skipped\n",
                 PlacemarkLabel(folder, number, name).c_str());
    if (folder.skipped != nullptr)
      ++(*folder.skipped)[GeometryName(placemark)];
    return 1;
  }

  if (!folder.groupIndex)
    CreateGroup(folder, groups);

  const auto label = [&](const char* what) {
    return [&folder, number, name, what] {
      return std::string(what) + PlacemarkLabel(folder, number, name);
    };
  };
  KmlPois::Text labelName;
  if (name != nullptr && name->text() && !name->text()->empty())
    labelName = StorableText(*name->text(), label("the name of "), pois);
  KmlPois::Text labelDescription;
  if (description != nullptr && description->text())
    labelDescription = StorableText(*description->text(), label("the description of "), pois);

  // Each Point of a MultiGeometry is one POI with the placemark's texts.
  for (const KmlCoordinates& position : positions)
    pois.Add(*folder.groupIndex, labelName, labelDescription, position);
  return 1;
}

std::size_t CountPlacemarks(const XmlNode& node, bool reachedOnly);

// Follows a network link of the document of entry `from`, reached through
// `depth` links, that lies in the folder whose full name is `prefix` (none
// directly in the walked element): the linked document's Document or Folder
// goes onto `stack`, to be walked in the link's place like a Document.
int FollowLink(LinkWalk& linkWalk, const XmlNode& link, const std::u16string* prefix,
               const std::string& from, int depth, SkipTally* skipped,
               std::vector<FolderFrame>& stack) {
  const KmzLinks::Followed followed = linkWalk.links->Follow(link, from, depth);
  switch (followed.outcome) {
    case KmzLinks::Outcome::kFailed:
      return 0;
    case KmzLinks::Outcome::kSkipped:
      ++linkWalk.skipped;
      return 1;
    case KmzLinks::Outcome::kWalk:
      break;
  }
  const std::size_t all = CountPlacemarks(*followed.root, false);
  const std::size_t reached = CountPlacemarks(*followed.walked, true);
  linkWalk.all += all;
  linkWalk.reached += reached;
  if (all > reached)
    std::fprintf(stderr,
                 "igoconv: warning: %zu placemarks of %s lie outside <%.*s> and its folders, the "
                 "part that is imported; left out\n",
                 all - reached, followed.label.c_str(),
                 static_cast<int>(followed.walked->name().size()), followed.walked->name().data());
  FolderFrame frame = EnterFolder(prefix, *followed.walked, skipped, link.FindChild("name"));
  frame.entry = followed.entry;
  frame.depth = depth + 1;
  stack.push_back(std::move(frame));
  return 1;
}

// Walks the folders on `stack` depth first, in document order; network links
// are followed when `linkWalk` is given.
int Walk(std::vector<FolderFrame>& stack, PtrList<PoiGroup>& groups, KmlPois& pois,
         LinkWalk* linkWalk) {
  while (!stack.empty()) {
    FolderFrame& top = stack.back();
    if (top.nextChild == nullptr) {
      if (!top.groupIndex)
        pois.AddFolderWithoutPois(std::u16string(StoredRecordText(top.fullName)));
      stack.pop_back();
      continue;
    }
    const XmlNode& child = *top.nextChild;
    top.nextChild = child.nextSibling();
    if (child.LocalName() == "Placemark") {
      if (ImportPlacemark(top, child, groups, pois) == 0)
        return 0;
    } else if (IsContainer(child)) {
      FolderFrame folder = EnterFolder(&top.fullName, child, top.skipped);
      folder.entry = top.entry;
      folder.depth = top.depth;
      stack.push_back(std::move(folder));
    } else if (linkWalk != nullptr && child.LocalName() == "NetworkLink") {
      if (FollowLink(*linkWalk, child, &top.fullName, *top.entry, top.depth, top.skipped, stack) ==
          0)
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

// Placemarks that the walk does not reach would be lost without a word when
// the tables are replaced: say how many are left out, and refuse a document
// of which none would be imported.
int CheckUnreachedPlacemarks(const XmlNode& root, const XmlNode& walked, std::size_t& all,
                             std::size_t& reached, const char* file) {
  all = CountPlacemarks(root, false);
  reached = walked.LocalName() == "Placemark" ? 1 : CountPlacemarks(walked, true);
  if (all == reached)
    return 1;
  const std::string part = "<" + std::string(walked.name()) + "> and its folders";
  if (reached == 0) {
    std::fprintf(stderr,
                 "igoconv: %s: none of its %zu placemarks lies in %s, the part that is "
                 "imported; the database is left as it was\n",
                 file, all, part.c_str());
    return 0;
  }
  std::fprintf(stderr,
               "igoconv: warning: %zu placemarks of %s lie outside %s, the part that is "
               "imported; left out\n",
               all - reached, file, part.c_str());
  return 1;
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
  std::vector<FolderFrame> stack;
  stack.push_back(EnterFolder(prefix ? &*prefix : nullptr, folder, nullptr));
  return Walk(stack, groups, pois, nullptr);
}

int ImportKmlDocument(const XmlNode& root, PtrList<PoiGroup>& groups, KmlPois& pois,
                      const std::string& fileName, KmzLinks* links) {
  const char* file = fileName.c_str();
  if (root.LocalName() != "kml") {
    std::fprintf(stderr, "igoconv: %s: the root element is <%.*s>, not <kml>: no KML document\n",
                 file, static_cast<int>(root.name().size()), root.name().data());
    return 0;
  }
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
    // The names it holds, each once, in document order; a set keeps the
    // look-up of names seen linear in any number of them, and the message
    // shows the first few.
    constexpr std::size_t kShownNames = 10;
    std::set<std::string_view> seen;
    std::string holds;
    for (const XmlNode* child = root.firstChild(); child != nullptr; child = child->nextSibling()) {
      if (!seen.insert(child->name()).second)
        continue;
      if (seen.size() <= kShownNames)
        holds += (holds.empty() ? "<" : ", <") + std::string(child->name()) + ">";
    }
    if (seen.size() > kShownNames)
      holds += " and " + std::to_string(seen.size() - kShownNames) + " other names";
    const std::string what =
        holds.empty() ? "no element" : "no Document, Folder or Placemark, only " + holds;
    std::fprintf(stderr,
                 "igoconv: %s: the root element <%.*s> holds %s; the database is left as it was\n",
                 file, static_cast<int>(root.name().size()), root.name().data(), what.c_str());
    return 0;
  }
  // A file saved by Google Earth gives the groups of the folder it saved.
  while (const XmlNode* inner = SavedFolderInside(*walked)) walked = inner;
  std::size_t all = 0;
  std::size_t reached = 0;
  if (CheckUnreachedPlacemarks(root, *walked, all, reached, file) == 0)
    return 0;

  SkipTally skipped;
  FolderFrame frame;
  frame.node = walked;
  frame.skipped = &skipped;
  LinkWalk linkWalk{links};
  LinkWalk* const following = links != nullptr ? &linkWalk : nullptr;
  if (links != nullptr)
    frame.entry = &links->firstEntry();
  if (const XmlNode* name = walked->FindChild("name"); name != nullptr && name->text())
    frame.fullName = Utf8ToUtf16(*name->text());
  KeepStorable(frame.fullName);

  if (walked->LocalName() == "Placemark") {
    // A lone placemark: one group named after it.
    if (ImportPlacemark(frame, *walked, groups, pois) == 0)
      return 0;
  } else {
    // Placemarks directly in the walked element make one group named after
    // it; its folders and documents are imported without prefix.
    for (const XmlNode* child = walked->firstChild(); child != nullptr;
         child = child->nextSibling()) {
      if (child->LocalName() == "Placemark") {
        if (ImportPlacemark(frame, *child, groups, pois) == 0)
          return 0;
      } else if (IsContainer(*child)) {
        std::vector<FolderFrame> stack;
        stack.push_back(EnterFolder(nullptr, *child, &skipped));
        stack.back().entry = frame.entry;
        if (Walk(stack, groups, pois, following) == 0)
          return 0;
      } else if (following != nullptr && child->LocalName() == "NetworkLink") {
        // A linked document stands in the link's place, like a Document.
        std::vector<FolderFrame> stack;
        if (FollowLink(linkWalk, *child, nullptr, *frame.entry, 0, &skipped, stack) == 0 ||
            Walk(stack, groups, pois, following) == 0)
          return 0;
      }
    }
  }

  // The placemarks of the documents that links inside an archive stand for.
  all += linkWalk.all;
  reached += linkWalk.reached;
  if (reached == 0) {
    // Network links that were not followed name other files, whose
    // placemarks are not fetched: such a document is no list of POIs,
    // however empty.
    const std::size_t unfollowed =
        links == nullptr ? CountElements(*walked, "NetworkLink") : linkWalk.skipped;
    if (unfollowed > 0) {
      std::fprintf(stderr,
                   "igoconv: %s: it holds no placemark, only %zu NetworkLink elements, whose "
                   "files are not fetched; the database is left as it was\n",
                   file, unfollowed);
      return 0;
    }
    std::fprintf(stderr,
                 "igoconv: warning: %s holds no placemark; every POI it could show is deleted\n",
                 file);
  } else if (pois.Count() == 0) {
    std::string why;
    for (const auto& [geometry, count] : skipped)
      why += (why.empty() ? "" : ", ") + std::to_string(count) + " with " + geometry;
    std::string outside;
    if (all > reached)
      outside = ", and " + std::to_string(all - reached) + " more lie outside <" +
                std::string(walked->name()) + "> and its folders";
    std::fprintf(stderr,
                 "igoconv: %s: none of its %zu placemarks has a Point position (%s)%s; the "
                 "database is left as it was\n",
                 file, reached, why.c_str(), outside.c_str());
    return 0;
  }
  return 1;
}
