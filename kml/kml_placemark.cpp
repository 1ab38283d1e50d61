/*
 * Turns one placemark into POIs in the group of its folder. The Points are gathered first, then
 * all their coordinates are read, and only then are the group, the texts and the POIs made.
 * Because of that order, a position that cannot be read fails the placemark before any of its POIs
 * is added.
 */
#include "kml/kml_placemark.h"

#include <memory>
#include <vector>

#include "codec/record_string.h"
#include "pois/coordinates.h"
#include "pois/position_messages.h"
#include "pois/storable_text.h"
#include "text/utf.h"

namespace {

std::string FolderLabel(const KmlFolder& folder) {
  return "folder " + Shown(Utf16ToUtf8(folder.fullName));
}

std::string PlacemarkLabel(const KmlFolder& folder, int number, const XmlNode* name) {
  std::string label = "placemark " + std::to_string(number);
  if (name != nullptr && name->text())
    label += " " + Shown(*name->text());
  return label + " in " + FolderLabel(folder);
}

void CreateGroup(KmlFolder& folder, PtrList<PoiGroup>& groups) {
  auto group = std::make_unique<PoiGroup>();
  group->InitNew(Storable(
      folder.fullName, [&folder] { return "the full name of " + FolderLabel(folder); },
      *folder.messages));
  // Keeping the index in the folder lets its later placemarks share this group.
  folder.groupIndex = groups.Push(std::move(group));
}

ImportStatus Unusable(Messages& messages, const std::string& placemark, const std::string& why) {
  messages.Error(placemark + ": " + why);
  return ImportStatus::kFailed;
}

// The Points of a placemark: its own, or each of its MultiGeometry, nested
// ones included, in document order.
void CollectPoints(const XmlNode& placemark, std::vector<const XmlNode*>& points) {
  // A direct Point wins: a MultiGeometry beside it is not looked into.
  if (const XmlNode* point = placemark.FindChild("Point")) {
    points.push_back(point);
    return;
  }
  // A stack of its own instead of recursion, so deeply nested MultiGeometry elements cannot
  // exhaust the call stack. `next` is the child still to be looked at.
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
    // Moved on before the push below, which may reallocate `open` and leave `top` dangling. It
    // also makes the parent resume behind the nested element: P1, a MultiGeometry holding P2, then
    // P3 come out as P1, P2, P3.
    top.next = child.nextSibling();
    if (child.LocalName() == "MultiGeometry")
      open.push_back({&child, child.firstChild()});
    else if (child.LocalName() == "Point" && open.size() > 1)
      points.push_back(&child);
  }
}

// The element that stands where a placemark has no Point, for messages.
std::string GeometryName(const XmlNode& placemark) {
  // The first child with one of these names decides. Point is among them because a Point without
  // coordinates text also ends up here.
  for (const XmlNode* child = placemark.firstChild(); child != nullptr;
       child = child->nextSibling()) {
    const std::string_view name = child->LocalName();
    if (name == "Point" || name == "LineString" || name == "LinearRing" || name == "Polygon" ||
        name == "MultiGeometry" || name == "Model" || name == "Track" || name == "MultiTrack")
      return std::string(name);
  }
  return "no geometry";
}

}  // namespace

ImportStatus ImportKmlPlacemark(KmlFolder& folder, const XmlNode& placemark,
                                PtrList<PoiGroup>& groups, DocumentPois& pois) {
  // Counted before any check, so skipped placemarks keep their number in messages and their folder
  // is not noted as empty when it closes.
  const int number = ++folder.placemarks;
  const XmlNode* name = placemark.FindChild("name");
  const XmlNode* description = placemark.FindChild("description");
  std::vector<const XmlNode*> points;
  CollectPoints(placemark, points);

  std::vector<KmlCoordinates> positions;
  for (const XmlNode* point : points) {
    const XmlNode* coordinates = point->FindChild("coordinates");
    // A Point without coordinates text is passed over: three Points, one of them like this, give
    // two POIs. Text that is present but unusable fails the whole placemark instead.
    if (coordinates == nullptr || !coordinates->text())
      continue;
    const std::string_view text = *coordinates->text();
    const KmlCoordinates position = ReadKmlCoordinates(text);
    if (position.status != KmlCoordinates::Status::kOk)
      return Unusable(*folder.messages, PlacemarkLabel(folder, number, name),
                      UnusablePosition(position, text, PositionForm::kKmlCoordinates));
    positions.push_back(position);
  }
  if (positions.empty()) {
    folder.messages->Warning(PlacemarkLabel(folder, number, name) +
                             " has no Point coordinates, skipped");
    if (folder.skipped != nullptr)
      ++(*folder.skipped)[GeometryName(placemark)];
    // Skipping is not a failure, so the walk goes on with the next placemark.
    return ImportStatus::kOk;
  }

  // A folder whose placemarks were all skipped never gets here, and its unset groupIndex is what
  // KmlFolderWalk::Close tests.
  if (!folder.groupIndex)
    CreateGroup(folder, groups);

  // Returns a function rather than a string, so the label is put together only if it is called
  // for.
  const auto label = [&](const char* what) {
    return [&folder, number, name, what] {
      return std::string(what) + PlacemarkLabel(folder, number, name);
    };
  };
  DocumentPois::Text labelName;
  // An empty name counts as none, while an empty description still goes through StorableText.
  if (name != nullptr && name->text() && !name->text()->empty())
    labelName = StorableText(*name->text(), label("the name of "), pois, *folder.messages);
  DocumentPois::Text labelDescription;
  if (description != nullptr && description->text())
    labelDescription =
        StorableText(*description->text(), label("the description of "), pois, *folder.messages);

  // Each Point of a MultiGeometry is one POI with the placemark's texts.
  for (const KmlCoordinates& position : positions)
    pois.Add(*folder.groupIndex, labelName, labelDescription, position);
  return ImportStatus::kOk;
}
