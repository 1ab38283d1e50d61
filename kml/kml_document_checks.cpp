/*
 * Decides whether a KML document may be imported, and words the errors and warnings about it. The
 * checks work on counts the caller gathered: all placemarks, those the walk reached, and the POIs
 * that came of them. Each reports through messages and returns a status, and kFailed means that
 * the error has already been said. RootChildNames gathers names for one of these errors while the
 * root's children are read.
 */
#include "kml/kml_document_checks.h"

#include <string>

namespace {

// The number of names the message of a root without a walked element shows.
constexpr std::size_t kShownNames = 10;

// "<name> and its folders": the part of a document that is imported.
std::string WalkedPart(std::string_view walkedName) {
  return "<" + std::string(walkedName) + "> and its folders";
}

}  // namespace

// The set holds every name but sorts them, so the text to show is built alongside, in the order of
// arrival.
void RootChildNames::Add(std::string_view name) {
  if (seen_.find(name) != seen_.end())
    return;
  seen_.emplace(name);
  // The name is already in the set here, so the tenth is still shown and the eleventh is just
  // counted.
  if (seen_.size() <= kShownNames)
    shown_ += (shown_.empty() ? "<" : ", <") + std::string(name) + ">";
}

std::string RootChildNames::Shown() const {
  if (seen_.size() <= kShownNames)
    return shown_;
  // With 13 different names, ten are shown, followed by " and 3 other names".
  return shown_ + " and " + std::to_string(seen_.size() - kShownNames) + " other names";
}

ImportStatus RefuseNotKml(std::string_view rootName, std::string_view file, Messages& messages) {
  messages.Error(std::string(file) + ": the root element is <" + std::string(rootName) +
                 ">, not <kml>: no KML document");
  return ImportStatus::kFailed;
}

ImportStatus RefuseNothingWalked(std::string_view rootName, const RootChildNames& holds,
                                 std::string_view file, Messages& messages) {
  // An empty text means that no name was ever added, so the root had no element to speak of.
  const std::string shown = holds.Shown();
  const std::string what =
      shown.empty() ? "no element" : "no Document, Folder or Placemark, only " + shown;
  messages.Error(std::string(file) + ": the root element <" + std::string(rootName) + "> holds " +
                 what + "; the database is left as it was");
  return ImportStatus::kFailed;
}

void WarnUnreachedPlacemarks(std::size_t all, std::size_t reached, std::string_view walkedName,
                             std::string_view file, Messages& messages) {
  // The counts are unsigned, so the comparison also guards the subtraction from wrapping round.
  if (all > reached)
    messages.Warning(std::to_string(all - reached) + " placemarks of " + std::string(file) +
                     " lie outside " + WalkedPart(walkedName) +
                     ", the part that is imported; left out");
}

ImportStatus CheckUnreachedPlacemarks(std::size_t all, std::size_t reached,
                                      std::string_view walkedName, std::string_view file,
                                      Messages& messages) {
  // Of 5 placemarks, reaching 0 is an error, reaching 3 warns of 2 left out, and reaching 5 says
  // nothing. A document without placemarks passes here too; CheckWalkResult deals with it.
  if (all != reached && reached == 0) {
    messages.Error(std::string(file) + ": none of its " + std::to_string(all) +
                   " placemarks lies in " + WalkedPart(walkedName) +
                   ", the part that is imported; the database is left as it was");
    return ImportStatus::kFailed;
  }
  WarnUnreachedPlacemarks(all, reached, walkedName, file, messages);
  return ImportStatus::kOk;
}

ImportStatus CheckWalkResult(std::size_t all, std::size_t reached, std::size_t unfollowedLinks,
                             const SkipTally& skipped, std::size_t poiCount,
                             std::string_view walkedName, std::string_view file,
                             Messages& messages) {
  // Reaching none is reported as holding none. A document whose placemarks all lie outside the
  // walked part must therefore be refused beforehand by CheckUnreachedPlacemarks.
  if (reached == 0) {
    // Network links that were not followed name other files, whose
    // placemarks are not fetched: such a document is no list of POIs,
    // however empty.
    if (unfollowedLinks > 0) {
      messages.Error(std::string(file) + ": it holds no placemark, only " +
                     std::to_string(unfollowedLinks) +
                     " NetworkLink elements, whose files are not fetched; the database is left "
                     "as it was");
      return ImportStatus::kFailed;
    }
    // This is a warning and not a refusal: the status stays kOk, so an empty document can be used
    // to clear the POIs.
    messages.Warning(std::string(file) + " holds no placemark; every POI it could show is deleted");
  } else if (poiCount == 0) {
    // Lists what the placemarks had in place of a point, one entry per kind in the tally, such as
    // "3 with LineString, 1 with Polygon".
    std::string why;
    for (const auto& [geometry, count] : skipped)
      why += (why.empty() ? "" : ", ") + std::to_string(count) + " with " + geometry;
    std::string outside;
    // Placemarks outside the walked part are mentioned as well, since the missing points may be
    // among them.
    if (all > reached)
      outside =
          ", and " + std::to_string(all - reached) + " more lie outside " + WalkedPart(walkedName);
    messages.Error(std::string(file) + ": none of its " + std::to_string(reached) +
                   " placemarks has a Point position (" + why + ")" + outside +
                   "; the database is left as it was");
    return ImportStatus::kFailed;
  }
  return ImportStatus::kOk;
}
