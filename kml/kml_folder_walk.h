#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/poi_group.h"
#include "db/ptr_list.h"
#include "kml/kml_placemark.h"
#include "pois/import_pois.h"
#include "pois/import_status.h"
#include "text/messages.h"
#include "xml/xml_node.h"

// Where a walk puts what it finds: the groups (a POI names its group by the
// index there), the POIs, the tally of placemarks skipped, and the channel
// for what it says.
struct KmlWalkTarget {
  PtrList<PoiGroup>& groups;
  DocumentPois& pois;
  SkipTally& skipped;
  Messages& messages;
};

// Where the walked element of a linked document stands: in the place of the
// link, behind the full name `prefix` of the folder that holds the link
// (none: directly in the walked element), named `fallback` (the link's
// name) when it has no name of its own.
struct KmlLinkedPlace {
  const std::u16string* prefix = nullptr;
  std::optional<std::string> fallback;
};

// The folders of a KML walk, whichever way the document is read: it is told
// the walked element, the folders and documents inside it, their names,
// placemarks and links as they come, and keeps a frame for each folder open.
//
// The walked element of the document is a group named after its own name,
// without prefix and without a line of its own; its folders are entered
// without prefix. The walked element of a linked document is entered like a
// folder in the link's place. Entering a folder says "encoding <name>...";
// its full name is its own name behind the full name of the folder that
// holds it and "_". A folder that gets no group is noted as a folder without
// POIs when it ends (empty when it held neither placemark nor folder).
class KmlFolderWalk {
 public:
  KmlFolderWalk(const KmlWalkTarget& target, const KmlLinkedPlace* linked = nullptr)
      : target_(target), linked_(linked) {}

  // The walked element starts, or a folder or document in the top frame
  // (which is entered). A known name enters it at once; otherwise its name is
  // told later by Name.
  void OpenWalked(std::optional<std::string_view> name);
  void OpenFolder(std::optional<std::string_view> name);
  // The name of the top frame, when it was not known as it started.
  void Name(std::string_view text);
  bool Named() const { return frames_.back().entered || frames_.back().name.has_value(); }
  // Enters the top frame; false while its name is not known.
  bool Enter();
  // A placemark of the top frame, which is entered.
  ImportStatus Placemark(const XmlNode& placemark);
  // A followed network link in the top frame, which is entered: the prefix
  // of what stands in its place.
  const std::u16string* LinkPrefix();
  // The top frame ends; it is entered now if it was not, without a name
  // when none came.
  void Close();

  // Forgets every frame.
  void Clear() { frames_.clear(); }
  const KmlWalkTarget& target() const { return target_; }

 private:
  struct Frame {
    KmlFolder folder;
    std::optional<std::string> name;  // until it is entered
    bool walked = false;
    bool entered = false;
  };
  void Open(bool walked, std::optional<std::string_view> name);
  // The prefix of what `frame` holds.
  const std::u16string* PrefixIn(const Frame& frame) const;

  KmlWalkTarget target_;
  const KmlLinkedPlace* linked_;
  std::vector<Frame> frames_;
};
