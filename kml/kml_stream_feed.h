#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kml/kml_folder_walk.h"
#include "kml/kmz_links.h"
#include "kml/level_stack.h"
#include "xml/xml_stream_reader.h"

// The network links the walk follows: those of the document of entry
// `entry` of the archive, reached through `depth` links.
struct KmlFollowedLinks {
  KmzLinks* links = nullptr;
  const std::string* entry = nullptr;
  int depth = 0;
};

// Tells a KmlFolderWalk the elements of the walked part of a document as a
// reader meets them: the walked element and the folders in it as they start
// and end, their names (unless they are known in advance), each placemark
// when it ends, from the reader's tree of the placemark alone, and a
// followed network link when it ends.
class KmlStreamFeed {
 public:
  // `names`: the names of the walked element and of the folders in it, in
  // document order, when they are known in advance. `following`: the links
  // followed, none when links are not followed.
  KmlStreamFeed(KmlFolderWalk& walk, const std::vector<std::string>* names,
                const KmlFollowedLinks* following)
      : walk_(walk), names_(names), following_(following) {}

  enum class Step {
    kOn,
    kFailed,       // an error said why the walk stopped
    kNotHere,      // a name comes too late, or a link is met: walked in a second pass
    kNotSurveyed,  // the names known in advance do not fit: the document changed
  };
  // `walked`: the element that starts is the walked element.
  Step Start(XmlStreamReader& reader, bool walked);
  Step End(XmlStreamReader& reader);
  // Whether the walk met as many placemarks and folders as were surveyed.
  bool AsSurveyed(std::size_t placemarks) const {
    return placemarks_ == placemarks && nextName_ == names_->size();
  }

 private:
  enum class Kind : unsigned char { kOther, kFrame, kPlacemark, kLink, kName };
  struct Level {
    Kind kind = Kind::kOther;
    bool walked = false;
    bool operator==(const Level&) const = default;
  };
  // The name of the frame that opens: without a value when it is not known
  // yet (it is told as it comes); none when the names known in advance are
  // used up (the document changed).
  std::optional<std::optional<std::string_view>> NextName();

  KmlFolderWalk& walk_;
  const std::vector<std::string>* names_;
  const KmlFollowedLinks* following_;
  LevelStack<Level> levels_;
  std::size_t nextName_ = 0;
  std::size_t placemarks_ = 0;
};
