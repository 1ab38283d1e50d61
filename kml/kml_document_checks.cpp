#include "kml/kml_document_checks.h"

#include <cstdio>

namespace {

// The number of names the message of a root without a walked element shows.
constexpr std::size_t kShownNames = 10;

}  // namespace

void RootChildNames::Add(std::string_view name) {
  if (seen_.find(name) != seen_.end())
    return;
  seen_.emplace(name);
  if (seen_.size() <= kShownNames)
    shown_ += (shown_.empty() ? "<" : ", <") + std::string(name) + ">";
}

std::string RootChildNames::Shown() const {
  if (seen_.size() <= kShownNames)
    return shown_;
  return shown_ + " and " + std::to_string(seen_.size() - kShownNames) + " other names";
}

int RefuseNotKml(std::string_view rootName, const char* file) {
  std::fprintf(stderr, "igoconv: %s: the root element is <%.*s>, not <kml>: no KML document\n",
               file, static_cast<int>(rootName.size()), rootName.data());
  return 0;
}

int RefuseNothingWalked(std::string_view rootName, const RootChildNames& holds, const char* file) {
  const std::string shown = holds.Shown();
  const std::string what =
      shown.empty() ? "no element" : "no Document, Folder or Placemark, only " + shown;
  std::fprintf(stderr,
               "igoconv: %s: the root element <%.*s> holds %s; the database is left as it was\n",
               file, static_cast<int>(rootName.size()), rootName.data(), what.c_str());
  return 0;
}

int CheckUnreachedPlacemarks(std::size_t all, std::size_t reached, std::string_view walkedName,
                             const char* file) {
  if (all == reached)
    return 1;
  const std::string part = "<" + std::string(walkedName) + "> and its folders";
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

int CheckWalkResult(std::size_t all, std::size_t reached, std::size_t unfollowedLinks,
                    const SkipTally& skipped, std::size_t poiCount, std::string_view walkedName,
                    const char* file) {
  if (reached == 0) {
    // Network links that were not followed name other files, whose
    // placemarks are not fetched: such a document is no list of POIs,
    // however empty.
    if (unfollowedLinks > 0) {
      std::fprintf(stderr,
                   "igoconv: %s: it holds no placemark, only %zu NetworkLink elements, whose "
                   "files are not fetched; the database is left as it was\n",
                   file, unfollowedLinks);
      return 0;
    }
    std::fprintf(stderr,
                 "igoconv: warning: %s holds no placemark; every POI it could show is deleted\n",
                 file);
  } else if (poiCount == 0) {
    std::string why;
    for (const auto& [geometry, count] : skipped)
      why += (why.empty() ? "" : ", ") + std::to_string(count) + " with " + geometry;
    std::string outside;
    if (all > reached)
      outside = ", and " + std::to_string(all - reached) + " more lie outside <" +
                std::string(walkedName) + "> and its folders";
    std::fprintf(stderr,
                 "igoconv: %s: none of its %zu placemarks has a Point position (%s)%s; the "
                 "database is left as it was\n",
                 file, reached, why.c_str(), outside.c_str());
    return 0;
  }
  return 1;
}
