/*
 * Keeps a stack of open folders and gives each its full name before anything inside it is
 * imported. Open pushes a frame; Enter, run at once for a known name or later once Name has told
 * it, builds the full name from the frame below; Close pops the frame and notes a folder that got
 * no group. Name, Enter, Placemark, LinkPrefix and Close act on the top frame, so one must be
 * open.
 */
#include "kml/kml_folder_walk.h"

#include <utility>

#include "codec/record_string.h"
#include "text/utf.h"

void KmlFolderWalk::Open(bool walked, std::optional<std::string_view> name) {
  Frame frame;
  frame.walked = walked;
  if (name)
    frame.name = std::string(*name);
  frames_.push_back(std::move(frame));
  if (name)
    Enter();
}

void KmlFolderWalk::OpenWalked(std::optional<std::string_view> name) {
  Open(true, name);
}

void KmlFolderWalk::OpenFolder(std::optional<std::string_view> name) {
  // Marks the parent while it is still the top frame; after Open, back() would be the new folder.
  frames_.back().folder.holdsFolders = true;
  Open(false, name);
}

void KmlFolderWalk::Name(std::string_view text) {
  frames_.back().name = std::string(text);
}

const std::u16string* KmlFolderWalk::PrefixIn(const Frame& frame) const {
  // Null means no prefix and no "_" either, unlike a pointer to an empty name. The pointer reaches
  // into frames_, so it holds only until a frame is pushed or popped.
  return frame.walked && linked_ == nullptr ? nullptr : &frame.folder.fullName;
}

bool KmlFolderWalk::Enter() {
  Frame& top = frames_.back();
  if (top.entered)
    return true;
  if (!top.name)
    return false;
  std::string_view own = *top.name;
  const std::u16string* prefix = nullptr;
  if (!top.walked) {
    prefix = PrefixIn(frames_[frames_.size() - 2]);
  } else if (linked_ != nullptr) {
    prefix = linked_->prefix;
    if (own.empty() && linked_->fallback)
      own = *linked_->fallback;
  }
  // The walked element of the document has no line of its own.
  if (!top.walked || linked_ != nullptr)
    target_.messages.Progress("encoding " + std::string(own) + "...\n");
  KmlFolder& folder = top.folder;
  folder.skipped = &target_.skipped;
  folder.messages = &target_.messages;
  // Parent "A_B" and own name "C" give "A_B_C"; an empty own name gives "A_B_".
  if (prefix != nullptr) {
    folder.fullName = *prefix;
    folder.fullName += u'_';
  }
  folder.fullName += Utf8ToUtf16(own);
  // All a group name, its own or a nested folder's, can take from it.
  if (folder.fullName.size() > kMaxRecordStringUnits + 1)
    folder.fullName.resize(kMaxRecordStringUnits + 1);
  // `own` may view this string, so it is released only after its last use.
  top.name.reset();
  top.entered = true;
  return true;
}

ImportStatus KmlFolderWalk::Placemark(const XmlNode& placemark) {
  return ImportKmlPlacemark(frames_.back().folder, placemark, target_.groups, target_.pois);
}

const std::u16string* KmlFolderWalk::LinkPrefix() {
  Frame& top = frames_.back();
  top.folder.holdsFolders = true;
  return PrefixIn(top);
}

void KmlFolderWalk::Close() {
  Frame& top = frames_.back();
  if (!top.entered) {
    // Without a value here Enter would return false and leave the full name unset for the note
    // below.
    if (!top.name)
      top.name.emplace();
    Enter();
  }
  const KmlFolder& folder = top.folder;
  if ((!top.walked || linked_ != nullptr) && !folder.groupIndex)
    target_.pois.AddFolderWithoutPois(std::u16string(StoredRecordText(folder.fullName)),
                                      !folder.holdsFolders && folder.placemarks == 0);
  frames_.pop_back();
}
