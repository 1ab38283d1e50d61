#include "convert/kml_walk.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/globals.h"
#include "codec/record_string.h"
#include "convert/kml_coordinates.h"
#include "text/utf.h"

namespace {

// The longest text shown in a message, in bytes.
constexpr std::size_t kShownBytes = 60;

// A folder being walked. Its full name is kept to at most one unit more than
// a record stores: that is all a group name, its own or a nested folder's,
// can take from it, and it keeps deep nesting cheap.
struct FolderFrame {
  const XmlNode* node = nullptr;
  std::u16string fullName;
  std::optional<std::int32_t> groupIndex;
  std::size_t nextChild = 0;
  int placemarks = 0;  // seen so far, for messages
};

void KeepStorable(std::u16string& fullName) {
  if (fullName.size() > kMaxRecordStringUnits + 1)
    fullName.resize(kMaxRecordStringUnits + 1);
}

// A text for a message: quoted, at most kShownBytes bytes without splitting
// a UTF-8 sequence.
std::string Shown(std::string_view text) {
  if (text.size() <= kShownBytes)
    return "\"" + std::string(text) + "\"";
  std::size_t cut = kShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + std::string(text.substr(0, cut)) + "...\"";
}

std::string FolderLabel(const FolderFrame& folder) {
  return "folder " + Shown(Utf16ToUtf8(folder.fullName));
}

std::string PlacemarkLabel(const FolderFrame& folder, int number, const XmlNode* name) {
  std::string label = "placemark " + std::to_string(number);
  if (name != nullptr && name->text)
    label += " " + Shown(*name->text);
  return label + " in " + FolderLabel(folder);
}

// The stored form of a text: at most kMaxRecordStringUnits units, never
// splitting a surrogate pair. A warning names what was cut; `what` makes
// that name only then.
template <typename Describe>
std::u16string Storable(std::u16string text, const Describe& what) {
  if (text.size() <= kMaxRecordStringUnits)
    return text;
  std::fprintf(stderr, "igoconv: warning: %s is longer than %zu UTF-16 units, cut\n",
               what().c_str(), kMaxRecordStringUnits);
  return std::u16string(StoredRecordText(text));
}

FolderFrame EnterFolder(const std::u16string* prefix, const XmlNode& folder) {
  const XmlNode* name = folder.FindChild("name");
  const std::string& ownText = name != nullptr && name->text ? *name->text : std::string();
  std::printf("encoding %s...\n", ownText.c_str());

  FolderFrame frame;
  frame.node = &folder;
  if (prefix != nullptr) {
    frame.fullName = *prefix;
    frame.fullName += u'_';
  }
  frame.fullName += Utf8ToUtf16(ownText);
  KeepStorable(frame.fullName);
  return frame;
}

void CreateGroup(FolderFrame& folder) {
  auto group = std::make_unique<PoiGroup>();
  group->InitNew(
      Storable(folder.fullName, [&folder] { return "the full name of " + FolderLabel(folder); }));
  folder.groupIndex = gGroups.Push(std::move(group));
}

int Unusable(const std::string& placemark, const std::string& why) {
  std::fprintf(stderr, "igoconv: %s: %s\n", placemark.c_str(), why.c_str());
  return 0;
}

int ImportPlacemark(FolderFrame& folder, const XmlNode& placemark) {
  const int number = ++folder.placemarks;
  const XmlNode* name = placemark.FindChild("name");
  const XmlNode* description = placemark.FindChild("description");
  const XmlNode* point = placemark.FindChild("Point");
  const XmlNode* coordinates = point != nullptr ? point->FindChild("coordinates") : nullptr;

  if (coordinates == nullptr || !coordinates->text) {
    std::fprintf(stderr, "igoconv: warning: %s has no Point coordinates, skipped\n",
                 PlacemarkLabel(folder, number, name).c_str());
    return 1;
  }
  const std::string& text = *coordinates->text;
  const KmlCoordinates position = ReadKmlCoordinates(text.c_str());
  switch (position.status) {
    case KmlCoordinates::Status::kOk:
      break;
    case KmlCoordinates::Status::kNotTwoNumbers:
      return Unusable(PlacemarkLabel(folder, number, name),
                      "coordinates " + Shown(text) + " do not start with longitude,latitude");
    case KmlCoordinates::Status::kOutOfRange:
      return Unusable(PlacemarkLabel(folder, number, name),
                      "coordinates " + Shown(text) +
                          " hold a value that is not finite or not below 256 degrees");
  }

  if (!folder.groupIndex)
    CreateGroup(folder);

  const auto label = [&](const char* what) {
    return [&folder, number, name, what] {
      return std::string(what) + PlacemarkLabel(folder, number, name);
    };
  };
  std::optional<std::u16string> labelName;
  if (name != nullptr && name->text && !name->text->empty())
    labelName = Storable(Utf8ToUtf16(*name->text), label("the name of "));
  std::u16string labelDescription;
  if (description != nullptr && description->text)
    labelDescription = Storable(Utf8ToUtf16(*description->text), label("the description of "));

  auto poi = std::make_unique<PoiLabel>();
  poi->InitNew(*folder.groupIndex, std::move(labelName), std::move(labelDescription),
               position.fixedLongitude, position.fixedLatitude);
  gLabels.Push(std::move(poi));
  return 1;
}

// Walks the folders on `stack` depth first, in document order.
int Walk(std::vector<FolderFrame>& stack) {
  while (!stack.empty()) {
    FolderFrame& top = stack.back();
    if (top.nextChild == top.node->children.size()) {
      stack.pop_back();
      continue;
    }
    const XmlNode& child = *top.node->children[top.nextChild++];
    if (child.name == "Placemark") {
      if (ImportPlacemark(top, child) == 0)
        return 0;
    } else if (child.name == "Folder") {
      stack.push_back(EnterFolder(&top.fullName, child));
    }
  }
  return 1;
}

// The placemarks below `node`: all of them, or only those the walk reaches
// (children of `node` and of the folders nested in it through folders).
std::size_t CountPlacemarks(const XmlNode& node, bool reachedOnly) {
  std::size_t count = 0;
  std::vector<const XmlNode*> pending{&node};
  while (!pending.empty()) {
    const XmlNode* current = pending.back();
    pending.pop_back();
    for (const auto& child : current->children) {
      if (child->name == "Placemark")
        ++count;
      if (!reachedOnly || child->name == "Folder")
        pending.push_back(child.get());
    }
  }
  return count;
}

// Placemarks that the walk does not reach would be lost without a word when
// the tables are replaced: say how many are left out, and refuse a document
// of which none would be imported.
int CheckUnreachedPlacemarks(const XmlNode& root, const XmlNode& walked) {
  const std::size_t all = CountPlacemarks(root, false) + (root.name == "Placemark" ? 1 : 0);
  const std::size_t reached = CountPlacemarks(walked, true);
  if (all == reached)
    return 1;
  const std::string part = "<" + std::string(walked.name) + "> and its folders";
  if (reached == 0) {
    std::fprintf(stderr,
                 "igoconv: igo.kml: none of its %zu placemarks lies in %s, the part that is "
                 "imported; the database is left as it was\n",
                 all, part.c_str());
    return 0;
  }
  std::fprintf(stderr,
               "igoconv: warning: %zu placemarks of igo.kml lie outside %s, the part that is "
               "imported; left out\n",
               all - reached, part.c_str());
  return 1;
}

}  // namespace

int ImportKmlFolder(const std::optional<std::u16string>& prefix, const XmlNode& folder) {
  std::vector<FolderFrame> stack;
  stack.push_back(EnterFolder(prefix ? &*prefix : nullptr, folder));
  return Walk(stack);
}

int ImportKmlDocument(const XmlNode& root) {
  if (root.children.empty()) {
    std::fprintf(stderr, "igoconv: igo.kml: the root element <%.*s> holds no element to import\n",
                 static_cast<int>(root.name.size()), root.name.data());
    return 0;
  }
  const XmlNode& walked = *root.children.front();
  if (CheckUnreachedPlacemarks(root, walked) == 0)
    return 0;
  FolderFrame frame;
  frame.node = &walked;
  if (const XmlNode* name = walked.FindChild("name"); name != nullptr && name->text)
    frame.fullName = Utf8ToUtf16(*name->text);
  KeepStorable(frame.fullName);

  // Its folders are imported without prefix.
  for (const auto& child : walked.children) {
    if (child->name == "Placemark") {
      if (ImportPlacemark(frame, *child) == 0)
        return 0;
    } else if (child->name == "Folder") {
      if (ImportKmlFolder(std::nullopt, *child) == 0)
        return 0;
    }
  }
  return 1;
}
