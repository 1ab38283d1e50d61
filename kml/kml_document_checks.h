#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "kml/kml_placemark.h"
#include "pois/import_status.h"
#include "text/messages.h"

// What a KML import says about the whole document, the same whichever way it
// is walked. Each check fails after the error, through `messages`, that says
// why the document cannot be imported; `file` names it.

// The names of the root's children, each once, in document order, for the
// message that none of them is walked; a set keeps the look-up of names seen
// linear in any number of them, and the message shows the first few.
class RootChildNames {
 public:
  void Add(std::string_view name);
  // "<a>, <b>" and, past the first few, " and N other names".
  std::string Shown() const;

 private:
  std::set<std::string, std::less<>> seen_;
  std::string shown_;
};

// Refuses a document whose root is not "kml".
ImportStatus RefuseNotKml(std::string_view rootName, std::string_view file, Messages& messages);

// Refuses a document whose root holds no Document, Folder or Placemark.
ImportStatus RefuseNothingWalked(std::string_view rootName, const RootChildNames& holds,
                                 std::string_view file, Messages& messages);

// Placemarks that the walk does not reach would be lost without a word when
// the tables are replaced: says how many of `all` are left out when the walk
// of `walkedName` reaches only `reached`, and refuses a document of which
// none would be imported.
ImportStatus CheckUnreachedPlacemarks(std::size_t all, std::size_t reached,
                                      std::string_view walkedName, std::string_view file,
                                      Messages& messages);
// The warning alone, for a linked document, which is imported even when it
// gives nothing.
void WarnUnreachedPlacemarks(std::size_t all, std::size_t reached, std::string_view walkedName,
                             std::string_view file, Messages& messages);

// After the walk: refuses a document that gives no POI although its walked
// part holds placemarks (saying what they held instead), or that holds no
// placemark but `unfollowedLinks` network links, whose files are not
// fetched; warns that an empty document deletes every POI.
ImportStatus CheckWalkResult(std::size_t all, std::size_t reached, std::size_t unfollowedLinks,
                             const SkipTally& skipped, std::size_t poiCount,
                             std::string_view walkedName, std::string_view file,
                             Messages& messages);
