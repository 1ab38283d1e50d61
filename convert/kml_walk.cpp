#include "convert/kml_walk.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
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

// A folder being walked. Its full name is kept to at most one unit more than
// a record stores: that is all a group name, its own or a nested folder's,
// can take from it, and it keeps deep nesting cheap.
struct FolderFrame {
  std::u16string fullName;
  std::optional<std::int32_t> groupIndex;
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

// A text of a POI as it will be stored: kept as it stands when it fits,
// otherwise cut (see Storable).
template <typename Describe>
KmlPois::Text StorableText(std::string_view text, const Describe& what, KmlPois& pois) {
  // No UTF-8 text gives more UTF-16 units than it has bytes.
  if (text.size() <= kMaxRecordStringUnits)
    return pois.Keep(text);
  const std::u16string units = Utf8ToUtf16(text);
  if (units.size() <= kMaxRecordStringUnits)
    return pois.Keep(text);
  return pois.Cut(Storable(units, what));
}

// Prints the line of a folder the walk enters; `ownText` is the text of its
// "name" element, as it was read.
FolderFrame EnterFolder(const std::u16string* prefix, const std::string& ownText,
                        SkipTally* skipped) {
  std::printf("encoding %s...\n", ownText.c_str());

  FolderFrame frame;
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

bool IsContainerName(std::string_view localName) {
  return localName == "Folder" || localName == "Document";
}

// The tag name without its namespace prefix: the part after the first ':'.
std::string_view LocalName(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

int ParserError(const XmlStreamReader& reader, const std::string& label) {
  if (reader.error() == nullptr)
    return 0;  // the source has said why it could not be read
  std::printf("Parser error: %s\n", reader.error());
  std::fprintf(stderr, "igoconv: %s:%zu:%zu: %s\n", label.c_str(), reader.errorPlace().line,
               reader.errorPlace().column, reader.error());
  return 0;
}

// What the walk needs to know of the whole document before it starts,
// gathered in a first pass that also makes sure that the document is well
// formed, so that nothing is said about its contents before that is known.
struct KmlSurvey {
  std::string rootName;
  // The root's children by name, "<a>, <b>", while no walked element is
  // found (for the message that there is none).
  std::string holds;
  // The walked element: which child of the root it is.
  std::optional<std::size_t> walkedChild;
  std::string walkedName;
  bool walkedIsPlacemark = false;
  std::size_t placemarks = 0;         // anywhere below the root
  std::size_t reachedPlacemarks = 0;  // those the walk imports
  std::size_t networkLinks = 0;       // below the walked element
  // The text of the "name" element of the walked element, then of each
  // folder and document the walk enters, in document order: a name may
  // follow the folder's first placemark.
  std::vector<std::string> folderNames;
};

int Survey(XmlStreamReader& reader, const std::string& label, KmlSurvey& survey) {
  struct Level {
    bool walked = false;       // the walked element, or inside it
    bool frame = false;        // the walked folder, or a folder the walk enters
    bool hasSlot = false;      // the walked element, or a folder the walk enters
    bool named = false;        // its first "name" element was seen
    bool nameElement = false;  // the first "name" element of its parent
    std::size_t slot = 0;      // its text in folderNames (a frame's; a name element's)
  };
  std::vector<Level> levels;
  std::size_t rootChildren = 0;
  while (true) {
    switch (reader.Next()) {
      case XmlStreamReader::Event::kStart: {
        const std::string_view name = reader.name();
        const std::string_view local = LocalName(name);
        Level level;
        if (levels.empty()) {
          survey.rootName = name;
          levels.push_back(level);
          break;
        }
        Level& parent = levels.back();
        if (local == "Placemark") {
          ++survey.placemarks;
          survey.reachedPlacemarks += parent.frame ? 1 : 0;
        }
        if (levels.size() == 1) {
          ++rootChildren;
          if (!survey.walkedChild) {
            const std::string shown = "<" + std::string(name) + ">";
            if (survey.holds.find(shown) == std::string::npos)
              survey.holds += (survey.holds.empty() ? "" : ", ") + shown;
            if (IsContainerName(local) || local == "Placemark") {
              survey.walkedChild = rootChildren - 1;
              survey.walkedName = name;
              survey.walkedIsPlacemark = local == "Placemark";
              level.walked = true;
              level.frame = !survey.walkedIsPlacemark;
              level.hasSlot = true;  // a lone placemark, too, names its group
              level.slot = survey.folderNames.size();
              survey.folderNames.emplace_back();
            }
          }
        } else {
          level.walked = parent.walked;
          if (parent.walked && local == "NetworkLink")
            ++survey.networkLinks;
          if (parent.frame && IsContainerName(local)) {
            level.frame = true;
            level.hasSlot = true;
            level.slot = survey.folderNames.size();
            survey.folderNames.emplace_back();
          }
        }
        if (local == "name" && parent.hasSlot && !parent.named) {
          parent.named = true;
          level.nameElement = true;
          level.slot = parent.slot;
          reader.Capture();
        }
        levels.push_back(level);
        break;
      }
      case XmlStreamReader::Event::kEnd:
        if (levels.back().nameElement) {
          if (const auto text = reader.capturedTree()->text())
            survey.folderNames[levels.back().slot] = *text;
        }
        levels.pop_back();
        break;
      case XmlStreamReader::Event::kDone:
        if (const auto& stray = reader.strayText())
          std::fprintf(stderr,
                       "igoconv: warning: %s:%zu:%zu: text after the end of the root element, "
                       "ignored\n",
                       label.c_str(), stray->line, stray->column);
        return 1;
      case XmlStreamReader::Event::kError:
        return ParserError(reader, label);
    }
  }
}

// Placemarks that the walk does not reach would be lost without a word when
// the tables are replaced: say how many are left out, and refuse a document
// of which none would be imported.
int CheckUnreachedPlacemarks(const KmlSurvey& survey, std::size_t reached) {
  const std::size_t all = survey.placemarks;
  if (all == reached)
    return 1;
  const std::string part = "<" + survey.walkedName + "> and its folders";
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

// The second pass: enters the folders as they start and imports each
// placemark when it ends, from the reader's tree of the placemark alone.
int Walk(XmlStreamReader& reader, const KmlSurvey& survey, SkipTally& skipped,
         PtrList<PoiGroup>& groups, KmlPois& pois) {
  enum class Kind { kOther, kFrame, kPlacemark };
  struct Level {
    Kind kind = Kind::kOther;
    bool walked = false;
    std::size_t frame = 0;  // a placemark's folder, in `frames`
  };
  std::vector<Level> levels;
  std::vector<FolderFrame> frames;
  std::size_t rootChildren = 0;
  std::size_t nextName = 0;
  std::size_t placemarks = 0;
  while (true) {
    switch (reader.Next()) {
      case XmlStreamReader::Event::kStart: {
        const std::string_view local = LocalName(reader.name());
        Level level;
        if (levels.size() == 1 && rootChildren++ == *survey.walkedChild) {
          level.walked = true;
          FolderFrame frame;
          frame.skipped = &skipped;
          frame.fullName = Utf8ToUtf16(survey.folderNames.at(nextName++));
          KeepStorable(frame.fullName);
          frames.push_back(std::move(frame));
          level.frame = frames.size() - 1;
          level.kind = Kind::kFrame;
          if (survey.walkedIsPlacemark) {
            level.kind = Kind::kPlacemark;
            reader.Capture();
          }
        } else if (levels.size() >= 2 && levels.back().kind == Kind::kFrame) {
          const Level& parent = levels.back();
          if (local == "Placemark") {
            level.kind = Kind::kPlacemark;
            level.frame = parent.frame;
            reader.Capture();
          } else if (IsContainerName(local)) {
            if (nextName >= survey.folderNames.size())
              return -1;
            frames.push_back(EnterFolder(parent.walked ? nullptr : &frames[parent.frame].fullName,
                                         survey.folderNames[nextName++], &skipped));
            level.kind = Kind::kFrame;
            level.frame = frames.size() - 1;
          }
        }
        levels.push_back(level);
        break;
      }
      case XmlStreamReader::Event::kEnd: {
        const Level level = levels.back();
        levels.pop_back();
        if (level.kind == Kind::kPlacemark) {
          ++placemarks;
          if (ImportPlacemark(frames[level.frame], *reader.capturedTree(), groups, pois) == 0)
            return 0;
        }
        if (level.kind == Kind::kFrame || level.walked)
          frames.pop_back();
        break;
      }
      case XmlStreamReader::Event::kDone:
        return placemarks == survey.reachedPlacemarks && nextName == survey.folderNames.size() ? 1
                                                                                               : -1;
      case XmlStreamReader::Event::kError:
        return reader.error() == nullptr ? 0 : -1;
    }
  }
}

}  // namespace

int ImportKmlStream(const KmlOpener& open, const std::string& label, PtrList<PoiGroup>& groups,
                    KmlPois& pois) {
  KmlSurvey survey;
  {
    std::optional<XmlStreamReader::Source> source = open();
    if (!source)
      return 0;
    XmlStreamReader reader(std::move(*source));
    if (Survey(reader, label, survey) == 0)
      return 0;
  }

  if (LocalName(survey.rootName) != "kml") {
    std::fprintf(stderr, "igoconv: igo.kml: the root element is <%s>, not <kml>: no KML document\n",
                 survey.rootName.c_str());
    return 0;
  }
  if (!survey.walkedChild) {
    const std::string what = survey.holds.empty()
                                 ? "no element"
                                 : "no Document, Folder or Placemark, only " + survey.holds;
    std::fprintf(
        stderr,
        "igoconv: igo.kml: the root element <%s> holds %s; the database is left as it was\n",
        survey.rootName.c_str(), what.c_str());
    return 0;
  }
  if (survey.walkedIsPlacemark)
    survey.reachedPlacemarks = 1;
  const std::size_t reached = survey.reachedPlacemarks;
  if (CheckUnreachedPlacemarks(survey, reached) == 0)
    return 0;
  pois.Reserve(reached);

  SkipTally skipped;
  {
    std::optional<XmlStreamReader::Source> source = open();
    if (!source)
      return 0;
    XmlStreamReader reader(std::move(*source));
    reader.StopCountingPlaces();  // found well formed by the first pass
    const int walked = Walk(reader, survey, skipped, groups, pois);
    if (walked < 0) {
      std::fprintf(stderr,
                   "igoconv: %s changed while it was read; the database is left as it was\n",
                   label.c_str());
      return 0;
    }
    if (walked == 0)
      return 0;
  }

  if (reached == 0) {
    // Network links name other files, whose placemarks are not fetched:
    // such a document is no list of POIs, however empty.
    if (survey.networkLinks > 0) {
      std::fprintf(stderr,
                   "igoconv: igo.kml: it holds no placemark, only %zu NetworkLink elements, whose "
                   "files are not fetched; the database is left as it was\n",
                   survey.networkLinks);
      return 0;
    }
    std::fprintf(stderr,
                 "igoconv: warning: igo.kml holds no placemark; the POI tables are now empty\n");
  } else if (pois.Count() == 0) {
    std::string why;
    for (const auto& [geometry, count] : skipped)
      why += (why.empty() ? "" : ", ") + std::to_string(count) + " with " + geometry;
    std::string outside;
    if (survey.placemarks > reached)
      outside = ", and " + std::to_string(survey.placemarks - reached) + " more lie outside <" +
                survey.walkedName + "> and its folders";
    std::fprintf(stderr,
                 "igoconv: igo.kml: none of its %zu placemarks has a Point position (%s)%s; the "
                 "database is left as it was\n",
                 reached, why.c_str(), outside.c_str());
    return 0;
  }
  return 1;
}
