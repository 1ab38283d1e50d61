#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "kml/kml_placemark.h"

// What a KML import says about the whole document, the same whichever way it
// is walked. Each check returns 1, or 0 after one line on standard error
// that says why the document cannot be imported; `file` names it.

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
int RefuseNotKml(std::string_view rootName, const char* file);

// Refuses a document whose root holds no Document, Folder or Placemark.
int RefuseNothingWalked(std::string_view rootName, const RootChildNames& holds, const char* file);

// Placemarks that the walk does not reach would be lost without a word when
// the tables are replaced: says how many of `all` are left out when the walk
// of `walkedName` reaches only `reached`, and refuses a document of which
// none would be imported.
int CheckUnreachedPlacemarks(std::size_t all, std::size_t reached, std::string_view walkedName,
                             const char* file);

// After the walk: refuses a document that gives no POI although its walked
// part holds placemarks (saying what they held instead), or that holds no
// placemark but `unfollowedLinks` network links, whose files are not
// fetched; warns that an empty document deletes every POI.
int CheckWalkResult(std::size_t all, std::size_t reached, std::size_t unfollowedLinks,
                    const SkipTally& skipped, std::size_t poiCount, std::string_view walkedName,
                    const char* file);
