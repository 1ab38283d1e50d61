/*
 * Translates the start and end events of an XML reader into calls on a KmlFolderWalk. Start
 * classifies an element, has the reader capture it where its content is needed, and pushes a
 * Level; End pops that Level and acts on the captured tree. The two must be called in document
 * order so that levels_ mirrors the open elements. A Start that returns anything but kOn has
 * pushed no Level, so the feed cannot go on after it.
 */
#include "kml/kml_stream_feed.h"

#include <string_view>

#include "kml/kml_stream_walk.h"

std::optional<std::optional<std::string_view>> KmlStreamFeed::NextName() {
  if (names_ == nullptr)
    return std::optional<std::string_view>();
  if (nextName_ >= names_->size())
    return std::nullopt;
  // One name is used up for each frame opened, which lets AsSurveyed compare nextName_ with the
  // size of the list.
  return std::optional<std::string_view>((*names_)[nextName_++]);
}

KmlStreamFeed::Step KmlStreamFeed::Start(XmlStreamReader& reader, bool walked) {
  const std::string_view local = KmlLocalName(reader.name());
  Level level;
  if (walked) {
    const auto name = NextName();
    if (!name)
      return Step::kNotSurveyed;
    level.walked = true;
    level.kind = Kind::kFrame;
    walk_.OpenWalked(*name);
    // The frame is open although the kind is no longer kFrame; level.walked tells End to close it.
    if (local == "Placemark") {
      level.kind = Kind::kPlacemark;
      reader.Capture();
    }
  } else if (!levels_.empty() && levels_.back().kind == Kind::kFrame) {
    // Only direct children of a frame are classified. A Placemark inside some other element stays
    // kOther and is not walked.
    const bool container = IsKmlContainerName(local);
    const bool link = local == "NetworkLink" && following_ != nullptr;
    // What these hold or become needs the frame's full name, so the frame is entered first. That
    // fails if, say, the name element comes after the first Placemark.
    if ((container || link || local == "Placemark") && !walk_.Enter())
      return Step::kNotHere;
    if (local == "Placemark") {
      level.kind = Kind::kPlacemark;
      reader.Capture();
    } else if (container) {
      const auto name = NextName();
      if (!name)
        return Step::kNotSurveyed;
      walk_.OpenFolder(*name);
      level.kind = Kind::kFrame;
    } else if (link) {
      // The documents links stand for are walked in their places once this
      // one is known to be well formed.
      if (names_ == nullptr)
        return Step::kNotHere;
      level.kind = Kind::kLink;
      reader.Capture();
    } else if (local == "name" && !walk_.Named()) {
      // Once the frame is named, further name elements are ignored.
      level.kind = Kind::kName;
      reader.Capture();
    }
  }
  levels_.push_back(level);
  return Step::kOn;
}

KmlStreamFeed::Step KmlStreamFeed::End(XmlStreamReader& reader) {
  const Level level = levels_.back();
  levels_.pop_back();
  switch (level.kind) {
    case Kind::kOther:
      break;
    case Kind::kName:
      walk_.Name(reader.capturedTree()->text().value_or(std::string_view()));
      break;
    case Kind::kPlacemark: {
      ++placemarks_;
      const XmlNode& placemark = *reader.capturedTree();
      if (level.walked && !walk_.Named()) {
        // A lone placemark: its group is named after it.
        const XmlNode* own = placemark.FindChild("name");
        // A missing name is told as an empty one, since Enter refuses a frame without any.
        walk_.Name(own != nullptr ? own->text().value_or(std::string_view()) : "");
      }
      // Has work to do only for a lone placemark named just above; in a folder, Start has already
      // entered the frame.
      walk_.Enter();
      if (walk_.Placemark(placemark) == ImportStatus::kFailed)
        return Step::kFailed;
      break;
    }
    case Kind::kLink:
      // Reached only with names known in advance, as Start returns kNotHere for a link otherwise;
      // following_ must then be filled in. LinkPrefix also marks the folder as holding something.
      if (WalkKmzLink(*following_->links, *reader.capturedTree(), walk_.LinkPrefix(),
                      *following_->entry, following_->depth,
                      walk_.target()) == ImportStatus::kFailed)
        return Step::kFailed;
      break;
    case Kind::kFrame:
      break;
  }
  // Closed last because the steps above still use the frame; a failed step returns earlier and
  // leaves it open.
  if (level.kind == Kind::kFrame || level.walked)
    walk_.Close();
  return Step::kOn;
}
