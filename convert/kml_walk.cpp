#include "convert/kml_walk.h"

#include <charconv>
#include <cmath>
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
#include "text/utf.h"

namespace {

// The longest text shown in a message, in bytes.
constexpr std::size_t kShownBytes = 60;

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
  if (name != nullptr && name->text())
    label += " " + Shown(*name->text());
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

// A text of a POI as it will be stored: a view of `text` when it fits,
// otherwise cut (see Storable).
template <typename Describe>
KmlPois::Text StorableText(std::string_view text, const Describe& what, KmlPois& pois) {
  // No UTF-8 text gives more UTF-16 units than it has bytes.
  if (text.size() <= kMaxRecordStringUnits)
    return KmlPois::View(text.data(), text.size());
  const std::u16string units = Utf8ToUtf16(text);
  if (units.size() <= kMaxRecordStringUnits)
    return KmlPois::View(text.data(), text.size());
  return pois.Cut(Storable(units, what));
}

FolderFrame EnterFolder(const std::u16string* prefix, const XmlNode& folder, SkipTally* skipped) {
  const XmlNode* name = folder.FindChild("name");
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

std::string Degrees(float value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

// Why a position off the Earth is refused, and whether it looks swapped.
std::string OffTheEarth(std::string_view text, float longitude, float latitude) {
  std::string why = "coordinates " + Shown(text) + " are no position on the Earth (";
  if (std::fabs(longitude) > 180.0f)
    why += "longitude " + Degrees(longitude) + " is beyond \u00B1180";
  if (std::fabs(longitude) > 180.0f && std::fabs(latitude) > 90.0f)
    why += ", ";
  if (std::fabs(latitude) > 90.0f)
    why += "latitude " + Degrees(latitude) + " is beyond \u00B190";
  why += " degrees)";
  if (std::fabs(latitude) <= 180.0f && std::fabs(longitude) <= 90.0f)
    why += "; longitude and latitude look swapped (KML puts the longitude first)";
  return why;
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
      case KmlCoordinates::Status::kOffTheEarth:
        return Unusable(PlacemarkLabel(folder, number, name),
                        OffTheEarth(text, position.longitude, position.latitude));
    }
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
    pois.Add(*folder.groupIndex, labelName, labelDescription, position.fixedLongitude,
             position.fixedLatitude);
  return 1;
}

// Walks the folders on `stack` depth first, in document order.
int Walk(std::vector<FolderFrame>& stack, PtrList<PoiGroup>& groups, KmlPois& pois) {
  while (!stack.empty()) {
    FolderFrame& top = stack.back();
    if (top.nextChild == nullptr) {
      stack.pop_back();
      continue;
    }
    const XmlNode& child = *top.nextChild;
    top.nextChild = child.nextSibling();
    if (child.LocalName() == "Placemark") {
      if (ImportPlacemark(top, child, groups, pois) == 0)
        return 0;
    } else if (IsContainer(child)) {
      stack.push_back(EnterFolder(&top.fullName, child, top.skipped));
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
                             std::size_t& reached) {
  all = CountPlacemarks(root, false);
  reached = walked.LocalName() == "Placemark" ? 1 : CountPlacemarks(walked, true);
  if (all == reached)
    return 1;
  const std::string part = "<" + std::string(walked.name()) + "> and its folders";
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

int ImportKmlFolder(const std::optional<std::u16string>& prefix, const XmlNode& folder,
                    PtrList<PoiGroup>& groups, KmlPois& pois) {
  std::vector<FolderFrame> stack;
  stack.push_back(EnterFolder(prefix ? &*prefix : nullptr, folder, nullptr));
  return Walk(stack, groups, pois);
}

int ImportKmlDocument(const XmlNode& root, PtrList<PoiGroup>& groups, KmlPois& pois) {
  if (root.LocalName() != "kml") {
    std::fprintf(stderr,
                 "igoconv: igo.kml: the root element is <%.*s>, not <kml>: no KML document\n",
                 static_cast<int>(root.name().size()), root.name().data());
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
    std::fprintf(
        stderr,
        "igoconv: igo.kml: the root element <%.*s> holds %s; the database is left as it was\n",
        static_cast<int>(root.name().size()), root.name().data(), what.c_str());
    return 0;
  }
  std::size_t all = 0;
  std::size_t reached = 0;
  if (CheckUnreachedPlacemarks(root, *walked, all, reached) == 0)
    return 0;
  pois.Reserve(reached);

  SkipTally skipped;
  FolderFrame frame;
  frame.node = walked;
  frame.skipped = &skipped;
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
        if (Walk(stack, groups, pois) == 0)
          return 0;
      }
    }
  }

  if (reached == 0) {
    // Network links name other files, whose placemarks are not fetched:
    // such a document is no list of POIs, however empty.
    if (const std::size_t links = CountElements(*walked, "NetworkLink"); links > 0) {
      std::fprintf(stderr,
                   "igoconv: igo.kml: it holds no placemark, only %zu NetworkLink elements, whose "
                   "files are not fetched; the database is left as it was\n",
                   links);
      return 0;
    }
    std::fprintf(stderr,
                 "igoconv: warning: igo.kml holds no placemark; the POI tables are now empty\n");
  } else if (pois.Count() == 0) {
    std::string why;
    for (const auto& [geometry, count] : skipped)
      why += (why.empty() ? "" : ", ") + std::to_string(count) + " with " + geometry;
    std::string outside;
    if (all > reached)
      outside = ", and " + std::to_string(all - reached) + " more lie outside <" +
                std::string(walked->name()) + "> and its folders";
    std::fprintf(stderr,
                 "igoconv: igo.kml: none of its %zu placemarks has a Point position (%s)%s; the "
                 "database is left as it was\n",
                 reached, why.c_str(), outside.c_str());
    return 0;
  }
  return 1;
}
