/*
 * Turns the wpt children of a parsed GPX root into POIs and makes their groups as they are met.
 * ImportGpxDocument first settles the name of the document's own group, then hands each wpt to one
 * GpxWalk, which checks the position before it makes a group or stores a text, and adds the POI
 * last. A waypoint that fails ends the import at once; one without lat or lon is counted and
 * passed over. After the loop these counts decide between an error, a warning and silence.
 * RootIsGpx works on the bare text, so it can be asked before any parse.
 */
#include "gpx/gpx_walk.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "pois/coordinates.h"
#include "pois/position_messages.h"
#include "pois/storable_text.h"
#include "text/text_position.h"
#include "text/utf.h"
#include "xml/xml_attributes.h"
#include "xml/xml_chars.h"
#include "xml/xml_stream_reader.h"

namespace {

// The text of `node`'s child of that local name, when it has a text that is
// not empty.
std::optional<std::string_view> ChildText(const XmlNode* node, std::string_view localName) {
  // A null node is allowed so that the result of a FindChild can be passed on unchecked, as is
  // done for "metadata".
  if (node == nullptr)
    return std::nullopt;
  const XmlNode* child = node->FindChild(localName);
  if (child == nullptr || !child->text() || child->text()->empty())
    return std::nullopt;
  return child->text();
}

// The name of a file without its folders and without its extension.
std::string FileStem(std::string_view fileName) {
  // Both kinds of slash end a folder, whatever the platform. Just the last extension goes:
  // "trips\my.tour.gpx" gives "my.tour". A dot in first place is no extension, so ".gpx" stays
  // whole.
  const std::size_t slash = fileName.find_last_of("/\\");
  if (slash != std::string_view::npos)
    fileName.remove_prefix(slash + 1);
  const std::size_t dot = fileName.rfind('.');
  if (dot != std::string_view::npos && dot > 0)
    fileName = fileName.substr(0, dot);
  return std::string(fileName);
}

// A coordinate of GPX: a decimal number (a sign, digits with at most one
// point, at least one digit, an exponent), white space around it allowed.
// Hexadecimal numbers, infinities and NaNs, which the number reader takes,
// are not GPX.
bool IsDecimalNumber(std::string_view text) {
  // One index moves through the text part by part, and the number is good if it ends up at the
  // end. "-.5e3" passes; "0x1F" stops at the x with the index at 1 of 4 and is refused.
  std::size_t at = 0;
  const auto digits = [&text, &at] {
    const std::size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - from;
  };
  while (at < text.size() && IsXmlSpace(text[at])) ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-'))
    ++at;
  // Digits on both sides of the point are added up, so "5." and ".5" are numbers but "." is not.
  std::size_t mantissa = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissa += digits();
  }
  if (mantissa == 0)
    return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
      ++at;
    // An exponent sign or letter without digits, as in "1e+", is refused.
    if (digits() == 0)
      return false;
  }
  while (at < text.size() && IsXmlSpace(text[at])) ++at;
  return at == text.size();
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The walk of one document.
class GpxWalk {
 public:
  // The text is kept as a view, and the label, groups, pois and messages as references, so all of
  // them must outlive the walk.
  GpxWalk(std::string_view text, const std::string& label, std::string defaultGroup,
          PtrList<PoiGroup>& groups, DocumentPois& pois, Messages& messages)
      : text_(text),
        label_(label),
        defaultGroup_(std::move(defaultGroup)),
        groups_(groups),
        pois_(pois),
        messages_(messages) {}

  ImportStatus Waypoint(const XmlNode& waypoint);
  std::size_t withoutPosition() const { return withoutPosition_; }

 private:
  // "LABEL:LINE:COLUMN" of the waypoint's start tag.
  std::string Where(const XmlNode& waypoint) const;
  std::int32_t Group(const std::string& name);

  std::string_view text_;
  const std::string& label_;
  std::string defaultGroup_;
  PtrList<PoiGroup>& groups_;
  DocumentPois& pois_;
  Messages& messages_;
  // From a group's name in UTF-8 to its index in groups_. The document's group is looked up here
  // too, so a type that equals the document's name joins that group.
  std::map<std::string, std::int32_t> groupIndexes_;
  int number_ = 0;
  std::size_t withoutPosition_ = 0;
};

std::string GpxWalk::Where(const XmlNode& waypoint) const {
  // The place is worked out from the address of the element's name, which must point into text_.
  // One byte is taken off to reach the "<" before it, so a name at the very start is no use
  // either. If the name lies elsewhere, the message has to do with the label alone.
  const char* name = waypoint.name().data();
  if (name <= text_.data() || name > text_.data() + text_.size())
    return label_;
  return label_ + ":" + TextPosition(text_, static_cast<std::size_t>(name - 1 - text_.data()));
}

std::int32_t GpxWalk::Group(const std::string& name) {
  if (const auto found = groupIndexes_.find(name); found != groupIndexes_.end())
    return found->second;
  // Reached once per name, since later calls find it in the map; this keeps the progress message
  // to one per group.
  messages_.Progress("encoding " + name + "...\n");
  auto group = std::make_unique<PoiGroup>();
  group->InitNew(Storable(
      Utf8ToUtf16(name), [&name] { return "the group name " + Shown(name); }, messages_));
  const std::int32_t index = groups_.Push(std::move(group));
  groupIndexes_.emplace(name, index);
  return index;
}

ImportStatus GpxWalk::Waypoint(const XmlNode& waypoint) {
  // Counted before any check, so skipped waypoints keep their number: if the second has no lat,
  // the next one is still "waypoint 3" in messages.
  const int number = ++number_;
  const std::optional<std::string_view> name = ChildText(&waypoint, "name");
  // A function and not a string, so that the text is put together just when a message needs it.
  const auto label = [&] {
    std::string text = "waypoint " + std::to_string(number);
    if (name)
      text += " " + Shown(*name);
    return text;
  };
  const std::optional<std::string> latitude = XmlAttribute(waypoint, "lat");
  const std::optional<std::string> longitude = XmlAttribute(waypoint, "lon");
  if (!latitude || !longitude) {
    messages_.Warning(Where(waypoint) + ": " + label() + " has no lat and lon attributes, skipped");
    ++withoutPosition_;
    return ImportStatus::kOk;
  }
  const KmlCoordinates position = ReadLatLon(*latitude, *longitude);
  const std::string attributes = "lat=" + Shown(*latitude) + " lon=" + Shown(*longitude);
  if (position.status != KmlCoordinates::Status::kOk) {
    messages_.Error(Where(waypoint) + ": " + label() + ": " +
                    UnusablePosition(position, attributes, PositionForm::kGpxAttributes));
    return ImportStatus::kFailed;
  }
  // This comes after ReadLatLon's own verdict, so a position it cannot use gets the more precise
  // message above.
  if (!IsDecimalNumber(*latitude) || !IsDecimalNumber(*longitude)) {
    // Read as a number (hexadecimal), but not one GPX allows.
    messages_.Error(Where(waypoint) + ": " + label() + ": " + attributes +
                    ": GPX coordinates are decimal numbers");
    return ImportStatus::kFailed;
  }

  // An empty type names a group without a name (as mode d writes one); only
  // a waypoint without a type goes to the document's group.
  const XmlNode* typeElement = waypoint.FindChild("type");
  // Made after the position checks, so a waypoint that is skipped or refused creates no group. A
  // type element without text gives the empty name, which is a group of its own in the map.
  const std::int32_t group =
      Group(typeElement != nullptr ? std::string(typeElement->text().value_or(std::string_view()))
                                   : defaultGroup_);

  // The returned function outlives this call's parameter, so it holds a copy of part; label
  // belongs to Waypoint and can be held by reference.
  const auto what = [&label](const char* part) {
    return [&label, part] { return std::string(part) + label(); };
  };
  DocumentPois::Text poiName;
  if (name)
    poiName = StorableText(*name, what("the name of "), pois_, messages_);
  DocumentPois::Text poiDescription;
  // ChildText treats an empty desc like a missing one, and so the cmt gets its turn in both cases.
  std::optional<std::string_view> description = ChildText(&waypoint, "desc");
  if (!description)
    description = ChildText(&waypoint, "cmt");
  if (description)
    poiDescription = StorableText(*description, what("the description of "), pois_, messages_);
  pois_.Add(group, poiName, poiDescription, position);
  return ImportStatus::kOk;
}

}  // namespace

bool RootIsGpx(std::string_view text) {
  const std::optional<std::string> root = XmlRootName(text);
  if (!root)
    return false;
  // The namespace prefix is cut off before the comparison: "g:gpx" and "gpx" both match.
  const std::size_t colon = root->find(':');
  return std::string_view(*root).substr(colon == std::string::npos ? 0 : colon + 1) == "gpx";
}

ImportStatus ImportGpxDocument(const XmlNode& root, std::string_view text, const std::string& label,
                               std::string_view fileName, PtrList<PoiGroup>& groups,
                               DocumentPois& pois, Messages& messages) {
  // Waypoints cannot show a group without POIs: the absence of a group says
  // nothing about it.
  pois.SetShowsGroupsWithoutPois(false);
  // Positions are compared as mode d writes them to GPX: with 8 decimals,
  // which give back every unit of the record.
  pois.SetPositionsExact(true);
  std::optional<std::string_view> documentName = ChildText(root.FindChild("metadata"), "name");
  if (!documentName)
    documentName = ChildText(&root, "name");
  GpxWalk walk(text, label, documentName ? std::string(*documentName) : FileStem(fileName), groups,
               pois, messages);

  std::size_t routes = 0;
  std::size_t tracks = 0;
  // This looks at direct children of the root, so the points inside routes and tracks are not
  // taken for waypoints.
  for (const XmlNode* child = root.firstChild(); child != nullptr; child = child->nextSibling()) {
    const std::string_view name = child->LocalName();
    if (name == "wpt") {
      if (walk.Waypoint(*child) == ImportStatus::kFailed)
        return ImportStatus::kFailed;
    } else if (name == "rte") {
      ++routes;
    } else if (name == "trk") {
      ++tracks;
    }
  }

  // The list is built for both messages below; 2 routes and 1 track give "2 routes and 1 track".
  std::string skipped;
  if (routes > 0)
    skipped = Plural(routes, "route", "routes");
  if (routes > 0 && tracks > 0)
    skipped += " and ";
  if (tracks > 0)
    skipped += Plural(tracks, "track", "tracks");
  // Without any POI the document is refused, and the message names what was there instead. Three
  // waypoints without position and one track give "(only 3 waypoints without lat and lon, 1
  // track)"; with nothing to name, the brackets are left out.
  if (pois.Count() == 0) {
    std::string holds;
    if (walk.withoutPosition() > 0)
      holds = Plural(walk.withoutPosition(), "waypoint", "waypoints") + " without lat and lon";
    if (!holds.empty() && !skipped.empty())
      holds += ", ";
    holds += skipped;
    messages.Error(label + ": it holds no waypoint with a position" +
                   (holds.empty() ? "" : " (only " + holds + ")") +
                   "; the database is left as it was");
    return ImportStatus::kFailed;
  }
  // With at least one POI, skipped routes and tracks are worth a warning but don't fail the
  // import.
  if (!skipped.empty())
    messages.Warning(label + ": " + skipped + " not imported: only waypoints are");
  return ImportStatus::kOk;
}
