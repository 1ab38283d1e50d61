/*
 * Gathers in one pass what a later walk must know before it starts. Start pushes a Level that
 * takes over part of its parent's state and judges the element by that parent; End pops it, so the
 * two must come in matched pairs. A folder's name slot is reserved when the folder starts and
 * filled when its name ends. SavedFolderWrappers, Unwrap, WalkRoot and NetworkLinks rely on the
 * finished counts, so they belong after the pass.
 */
#include "kml/kml_survey.h"

#include <cstddef>
#include <string_view>
#include <utility>

#include "kml/kml_placemark.h"

void KmlSurvey::Start(XmlStreamReader& reader) {
  startedWalked_ = false;
  const std::string_view name = reader.name();
  const std::string_view local = KmlLocalName(name);
  Level level;
  if (levels_.empty()) {
    rootName = name;
    level.hasSlot = linked_;  // its name names the walked root
    level.slot = kRootSlot;
    levels_.push_back(level);
    return;
  }
  const Level& parent = levels_.back();
  level.captured = parent.captured;
  level.withinChain = parent.withinChain;
  const bool container = IsKmlContainerName(local);
  if (local == "Placemark") {
    ++placemarks;
    reachedPlacemarks += parent.frame ? 1 : 0;
    rootPlacemarks_ += levels_.size() == 1 ? 1 : 0;
  }
  if (levels_.size() == 1) {
    ++rootChildren_;
    if (!walkedChild) {
      holds.Add(name);
      if (container || (!linked_ && local == "Placemark")) {
        startedWalked_ = true;
        walkedChild = rootChildren_ - 1;
        walkedName = name;
        walkedIsPlacemark = !container;
        level.walked = true;
        level.frame = container;
        level.hasSlot = true;  // a lone placemark, too, names its group
        level.slot = folderNames.size();
        folderNames.emplace_back();
        if (container) {
          level.chain = level.withinChain = 0;
          chain_.push_back({std::string(name), local == "Document"});
        } else {
          // A lone placemark: its group is named after its own name, taken
          // from its tree.
          level.captured = true;
          reader.Capture();
        }
      }
    }
  } else {
    level.walked = parent.walked;
    if (parent.walked && local == "NetworkLink") {
      ++networkLinks_;
      if (level.withinChain != kNone)
        ++chain_[level.withinChain].linksBelow;
    }
    if (parent.chain != kNone) {
      ChainLink& link = chain_[parent.chain];
      link.placemarks += local == "Placemark" ? 1 : 0;
      link.networkLinks += local == "NetworkLink" ? 1 : 0;
      link.containers += container ? 1 : 0;
      // Only the first container of the deepest chain link extends the chain. The push_back may
      // move the elements of chain_, so `link` must not be used after it.
      if (container && link.containers == 1 && parent.chain + 1 == chain_.size()) {
        level.chain = level.withinChain = parent.chain + 1;
        chain_.push_back({std::string(name), local == "Document"});
      }
    }
    if (parent.frame && container) {
      level.frame = true;
      level.hasSlot = true;
      level.slot = folderNames.size();
      folderNames.emplace_back();
    }
  }
  if (local == "name" && parent.hasSlot && !parent.named) {
    // Inside a lone placemark the reader is capturing already, so no second capture starts; End
    // takes the name from that tree.
    if (!parent.captured) {
      level.nameElement = true;
      level.slot = parent.slot;
      level.captured = true;
      reader.Capture();
    }
    levels_.MutableBack().named = true;  // `parent` is not used after this
  }
  levels_.push_back(level);
}

void KmlSurvey::End(XmlStreamReader& reader) {
  const Level level = levels_.back();
  levels_.pop_back();
  if (level.nameElement) {
    std::string text(reader.capturedTree()->text().value_or(std::string_view()));
    (level.slot == kRootSlot ? rootOwnName_ : folderNames[level.slot]) = std::move(text);
  }
  // Descendants inherit `walked`, so the depth check picks out the walked element itself.
  if (level.walked && levels_.size() == 1 && walkedIsPlacemark) {
    const XmlNode* own = reader.capturedTree()->FindChild("name");
    folderNames[level.slot] =
        own != nullptr ? std::string(own->text().value_or(std::string_view())) : "";
  }
}

std::size_t KmlSurvey::SavedFolderWrappers() const {
  // A Document holding no placemark or network link of its own and exactly
  // one Document or Folder (styles, schemas and the like aside), which
  // itself holds folders but no placemark of its own.
  std::size_t wrappers = 0;
  // Document A holding only Folder B, which holds only Folder C, gives 1: A passes the test, then
  // B stops the loop because it is no Document.
  while (wrappers + 1 < chain_.size()) {
    const ChainLink& outer = chain_[wrappers];
    const ChainLink& inner = chain_[wrappers + 1];
    if (!(outer.document && outer.placemarks == 0 && outer.networkLinks == 0 &&
          outer.containers == 1 && inner.placemarks == 0 && inner.containers > 0))
      break;
    ++wrappers;
  }
  return wrappers;
}

void KmlSurvey::Unwrap(std::size_t wrappers) {
  wrappers_ = wrappers;
  if (wrappers == 0)
    return;
  walkedName = chain_[wrappers].name;
  // Each wrapper holds a single container, so the wrappers' names come first: A, B, C with one
  // wrapper becomes B, C. This shifts the slots, so no End may follow.
  folderNames.erase(folderNames.begin(),
                    folderNames.begin() + static_cast<std::ptrdiff_t>(wrappers));
}

void KmlSurvey::WalkRoot() {
  walkedName = rootName;
  folderNames.assign(1, std::move(rootOwnName_));
  reachedPlacemarks = rootPlacemarks_;
}

std::size_t KmlSurvey::NetworkLinks() const {
  if (wrappers_ == 0)
    return networkLinks_;
  std::size_t links = 0;
  // Each link was counted at its innermost chain link, so those in a wrapper but outside the
  // walked element drop out here.
  for (std::size_t i = wrappers_; i < chain_.size(); ++i) links += chain_[i].linksBelow;
  return links;
}
