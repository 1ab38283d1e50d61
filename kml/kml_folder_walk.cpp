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
  frames_.back().folder.holdsFolders = true;
  Open(false, name);
}

void KmlFolderWalk::Name(std::string_view text) {
  frames_.back().name = std::string(text);
}

const std::u16string* KmlFolderWalk::PrefixIn(const Frame& frame) const {
  return frame.walked && linked_ == nullptr ? nullptr : &frame.folder.fullName;
}

bool KmlFolderWalk::Enter() {
  Frame& top = frames_.back();
  if (top.entered)
    return true;
  if (!top.name)
    return false;
  const std::string& name = *top.name;
  if (top.walked && linked_ == nullptr) {
    top.folder.fullName = Utf8ToUtf16(name);
    KeepStorable(top.folder.fullName);
    top.folder.skipped = &target_.skipped;
    top.folder.messages = &target_.messages;
  } else if (top.walked) {
    const bool fallsBack = name.empty() && linked_->fallback;
    top.folder = EnterKmlFolder(linked_->prefix, fallsBack ? *linked_->fallback : name,
                                &target_.skipped, target_.messages);
  } else {
    const Frame& parent = frames_[frames_.size() - 2];
    top.folder = EnterKmlFolder(PrefixIn(parent), name, &target_.skipped, target_.messages);
  }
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
