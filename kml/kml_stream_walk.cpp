#include "kml/kml_stream_walk.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kml/kml_document_checks.h"
#include "kml/kml_survey.h"
#include "kml/level_stack.h"
#include "pois/import_messages.h"
#include "pois/kept_messages.h"

namespace {

// The tag name without its namespace prefix: the part after the first ':'.
std::string_view LocalName(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

ImportStatus ParserError(const XmlStreamReader& reader, const std::string& label,
                         Messages& messages) {
  if (reader.error() == nullptr)
    return ImportStatus::kFailed;  // the source has said why it could not be read
  const XmlStreamReader::Place& place = reader.errorPlace();
  return SayParserError(messages, reader.error(),
                        label + ":" + std::to_string(place.line) + ":" +
                            std::to_string(place.column) + ": " + reader.error());
}

// The network links the walk follows: those of the document of entry
// `entry` of the archive, reached through `depth` links.
struct LinkContext {
  KmzLinks* links = nullptr;
  const std::string* entry = nullptr;
  int depth = 0;
};

// Tells a KmlFolderWalk the elements of the walked part of a document as a
// reader meets them: the walked element and the folders in it as they start
// and end, their names (unless they are known in advance), each placemark
// when it ends, from the reader's tree of the placemark alone, and a
// followed network link when it ends.
class StreamFeed {
 public:
  // `names`: the names of the walked element and of the folders in it, in
  // document order, when they are known in advance. `following`: the links
  // followed, none when links are not followed.
  StreamFeed(KmlFolderWalk& walk, const std::vector<std::string>* names,
             const LinkContext* following)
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
  // The name of the frame that opens, when known.
  std::optional<std::optional<std::string_view>> NextName();

  KmlFolderWalk& walk_;
  const std::vector<std::string>* names_;
  const LinkContext* following_;
  LevelStack<Level> levels_;
  std::size_t nextName_ = 0;
  std::size_t placemarks_ = 0;
};

std::optional<std::optional<std::string_view>> StreamFeed::NextName() {
  if (names_ == nullptr)
    return std::optional<std::string_view>();
  if (nextName_ >= names_->size())
    return std::nullopt;
  return std::optional<std::string_view>((*names_)[nextName_++]);
}

StreamFeed::Step StreamFeed::Start(XmlStreamReader& reader, bool walked) {
  const std::string_view local = LocalName(reader.name());
  Level level;
  if (walked) {
    const auto name = NextName();
    if (!name)
      return Step::kNotSurveyed;
    level.walked = true;
    level.kind = Kind::kFrame;
    walk_.OpenWalked(*name);
    if (local == "Placemark") {
      level.kind = Kind::kPlacemark;
      reader.Capture();
    }
  } else if (!levels_.empty() && levels_.back().kind == Kind::kFrame) {
    const bool container = IsKmlContainerName(local);
    const bool link = local == "NetworkLink" && following_ != nullptr;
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
      level.kind = Kind::kName;
      reader.Capture();
    }
  }
  levels_.push_back(level);
  return Step::kOn;
}

StreamFeed::Step StreamFeed::End(XmlStreamReader& reader) {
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
        walk_.Name(own != nullptr ? own->text().value_or(std::string_view()) : "");
      }
      walk_.Enter();
      if (walk_.Placemark(placemark) == ImportStatus::kFailed)
        return Step::kFailed;
      break;
    }
    case Kind::kLink:
      if (WalkKmzLink(*following_->links, *reader.capturedTree(), walk_.LinkPrefix(),
                      *following_->entry, following_->depth,
                      walk_.target()) == ImportStatus::kFailed)
        return Step::kFailed;
      break;
    case Kind::kFrame:
      break;
  }
  if (level.kind == Kind::kFrame || level.walked)
    walk_.Close();
  return Step::kOn;
}

// The walk done during the first pass, its messages kept until the document
// is known to be well formed. It gives up, and the walk is done in a second
// pass, where a folder's name is not known before the folder's first
// placemark or subfolder (a name may follow them), at a network link that is
// to be followed, and when the messages kept grow large. Giving up, it
// forgets only what it added itself.
class OnePassWalk {
 public:
  OnePassWalk(const KmlWalkTarget& target, const KmlLinkedPlace* linked, bool followLinks)
      : target_(target),
        kept_(target.messages, true),
        walk_({target.groups, target.pois, target.skipped, kept_}, linked),
        following_(),
        feed_(walk_, nullptr, followLinks ? &following_ : nullptr),
        groupsBefore_(target.groups.Count()),
        poisBefore_(target.pois.Marked()),
        skippedBefore_(target.skipped) {}

  bool active() const { return active_; }
  bool failed() const { return failed_; }
  void Start(XmlStreamReader& reader, bool walked) { Follow(feed_.Start(reader, walked)); }
  void End(XmlStreamReader& reader) {
    Follow(feed_.End(reader));
    if (walking() && kept_.kept() > kMostKept)
      GiveUp();
  }
  void GiveUp();
  // What the walk said is said now.
  void Release() { kept_.Release(); }
  bool walking() const { return active_ && !failed_; }

 private:
  static constexpr std::size_t kMostKept = std::size_t{16} << 20;
  void Follow(StreamFeed::Step step) {
    if (step == StreamFeed::Step::kFailed)
      failed_ = true;  // the walk stopped there; the survey goes on
    else if (step != StreamFeed::Step::kOn)
      GiveUp();
  }

  KmlWalkTarget target_;
  KeptMessages kept_;
  KmlFolderWalk walk_;
  LinkContext following_;
  StreamFeed feed_;
  std::int32_t groupsBefore_;
  KmlPois::Mark poisBefore_;
  SkipTally skippedBefore_;
  bool active_ = true;
  bool failed_ = false;
};

void OnePassWalk::GiveUp() {
  active_ = false;
  target_.groups.Truncate(groupsBefore_);
  target_.pois.Truncate(poisBefore_);
  target_.skipped = skippedBefore_;
  kept_.Drop();
  walk_.Clear();
}

// The first pass: the survey, and with `walk` active the walk.
ImportStatus FirstPass(XmlStreamReader& reader, const std::string& label, KmlSurvey& survey,
                       OnePassWalk& walk, const std::function<bool()>& beforeParserError,
                       Messages& messages) {
  while (true) {
    switch (reader.Next()) {
      case XmlStreamReader::Event::kStart:
        survey.Start(reader);
        if (walk.walking())
          walk.Start(reader, survey.startedWalked());
        break;
      case XmlStreamReader::Event::kEnd:
        survey.End(reader);
        if (walk.walking())
          walk.End(reader);
        break;
      case XmlStreamReader::Event::kDone:
        survey.Done(reader);
        return ImportStatus::kOk;
      case XmlStreamReader::Event::kError:
        if (reader.error() != nullptr && beforeParserError && !beforeParserError())
          return ImportStatus::kFailed;
        return ParserError(reader, label, messages);
    }
  }
}

// Finds the walked element in the second pass: the child `rootChild` of the
// root (none: the root itself), or the element inside `wrappers` saved-folder
// wrappers from there, each the first Document or Folder of the one before.
class WalkedElement {
 public:
  WalkedElement(std::optional<std::size_t> rootChild, std::size_t wrappers)
      : rootChild_(rootChild), wrappers_(wrappers) {}
  bool Starts(std::string_view local, std::size_t depth) {
    if (found_)
      return false;
    if (!rootChild_) {
      found_ = depth == 1;
    } else if (depth == 2) {
      if (rootChildren_++ == *rootChild_)
        onPath_ = depth;
      found_ = onPath_ == depth && wrappers_ == 0;
    } else if (onPath_ != 0 && depth == onPath_ + 1 && IsKmlContainerName(local)) {
      onPath_ = depth;
      found_ = depth - 2 == wrappers_;
    }
    return found_;
  }

 private:
  std::optional<std::size_t> rootChild_;
  std::size_t wrappers_;
  std::size_t rootChildren_ = 0;
  std::size_t onPath_ = 0;  // the depth of the last element on the way to the walked one
  bool found_ = false;
};

// The second pass over the document labelled `label`, read from `source`
// once the first pass has found it well formed and surveyed it. Fails after
// the messages that say why the walk stopped, among them that the document
// is not the one the first pass read.
ImportStatus WalkAgain(std::optional<XmlStreamReader::Source> source, const std::string& label,
                       const KmlSurvey& survey, KmlFolderWalk& walk, const LinkContext* following,
                       Messages& messages) {
  if (!source)
    return ImportStatus::kFailed;
  XmlStreamReader reader(std::move(*source));
  reader.StopCountingPlaces();  // found well formed by the first pass
  WalkedElement walked(survey.walkedChild, survey.wrappers());
  StreamFeed feed(walk, &survey.folderNames, following);
  while (true) {
    StreamFeed::Step step = StreamFeed::Step::kOn;
    switch (reader.Next()) {
      case XmlStreamReader::Event::kStart:
        step = feed.Start(reader, walked.Starts(LocalName(reader.name()), reader.depth()));
        break;
      case XmlStreamReader::Event::kEnd:
        step = feed.End(reader);
        break;
      case XmlStreamReader::Event::kDone:
        if (feed.AsSurveyed(survey.reachedPlacemarks))
          return ImportStatus::kOk;
        step = StreamFeed::Step::kNotSurveyed;
        break;
      case XmlStreamReader::Event::kError:
        if (reader.error() == nullptr)
          return ImportStatus::kFailed;
        step = StreamFeed::Step::kNotSurveyed;
        break;
    }
    if (step == StreamFeed::Step::kFailed)
      return ImportStatus::kFailed;
    if (step != StreamFeed::Step::kOn)
      return SayChangedWhileRead(messages, label);
  }
}

}  // namespace

ImportStatus WalkKmzLink(KmzLinks& links, const XmlNode& link, const std::u16string* prefix,
                         const std::string& from, int depth, const KmlWalkTarget& target) {
  const XmlNode* linkName = link.FindChild("name");
  const std::optional<std::string> fallback =
      linkName == nullptr ? std::nullopt
                          : std::optional<std::string>(linkName->text().value_or(""));
  const KmzLinks::Followed followed = links.Follow(link, from, depth);
  switch (followed.outcome) {
    case KmzLinks::Outcome::kFailed:
      return ImportStatus::kFailed;
    case KmzLinks::Outcome::kSkipped:
      ++links.tally.skipped;
      return ImportStatus::kOk;
    case KmzLinks::Outcome::kWalk:
      break;
  }
  KmzEntryDocument& document = *followed.document;
  const KmlLinkedPlace place{prefix, fallback};
  KmlSurvey survey(true);
  OnePassWalk walk(target, &place, true);
  {
    std::optional<XmlStreamReader::Source> source = document.Open();
    if (!source)
      return ImportStatus::kFailed;
    XmlStreamReader reader(std::move(*source));
    if (FirstPass(
            reader, followed.label, survey, walk,
            [&document] { return document.RestWithinBound(); },
            target.messages) == ImportStatus::kFailed)
      return ImportStatus::kFailed;
  }
  if (LocalName(survey.rootName) != "kml")
    return RefuseNotKml(survey.rootName, followed.label, target.messages);
  if (!survey.walkedChild) {
    // The root is walked: its placemarks make its group; it is walked in
    // the second pass.
    walk.GiveUp();
    survey.WalkRoot();
  }
  links.tally.all += survey.placemarks;
  links.tally.reached += survey.reachedPlacemarks;
  WarnUnreachedPlacemarks(survey.placemarks, survey.reachedPlacemarks, survey.walkedName,
                          followed.label, target.messages);
  if (walk.active()) {
    walk.Release();
    return walk.failed() ? ImportStatus::kFailed : ImportStatus::kOk;
  }
  KmlFolderWalk again(target, &place);
  const LinkContext following{&links, &followed.entry, depth + 1};
  return WalkAgain(document.Open(), followed.label, survey, again, &following, target.messages);
}

KmlStreamResult ImportKmlStream(const KmlOpener& open, const std::string& label,
                                const std::string& file, PtrList<PoiGroup>& groups, KmlPois& pois,
                                Messages& messages, KmzLinks* links, bool twoPasses,
                                const std::function<bool()>& beforeParserError) {
  const auto result = [](ImportStatus status) {
    return status == ImportStatus::kOk ? KmlStreamResult::kOk : KmlStreamResult::kFailed;
  };
  KmlSurvey survey(false);
  SkipTally skipped;
  const KmlWalkTarget target{groups, pois, skipped, messages};
  OnePassWalk walk(target, nullptr, links != nullptr);
  if (twoPasses)
    walk.GiveUp();
  {
    std::optional<XmlStreamReader::Source> source = open();
    if (!source)
      return KmlStreamResult::kFailed;
    XmlStreamReader reader(std::move(*source));
    if (FirstPass(reader, label, survey, walk, beforeParserError, messages) ==
        ImportStatus::kFailed)
      return KmlStreamResult::kFailed;
  }

  if (LocalName(survey.rootName) == "gpx") {
    walk.GiveUp();
    return KmlStreamResult::kGpx;
  }
  // A file saved by Google Earth gives the groups of the folder it saved.
  if (const std::size_t wrappers = survey.SavedFolderWrappers(); wrappers > 0) {
    walk.GiveUp();
    survey.Unwrap(wrappers);
  }
  if (const auto& stray = survey.strayText)
    WarnStrayText(messages,
                  label + ":" + std::to_string(stray->line) + ":" + std::to_string(stray->column));

  if (LocalName(survey.rootName) != "kml")
    return result(RefuseNotKml(survey.rootName, file, messages));
  if (!survey.walkedChild)
    return result(RefuseNothingWalked(survey.rootName, survey.holds, file, messages));
  if (survey.walkedIsPlacemark)
    survey.reachedPlacemarks = 1;
  const std::size_t reached = survey.reachedPlacemarks;
  if (CheckUnreachedPlacemarks(survey.placemarks, reached, survey.walkedName, file, messages) ==
      ImportStatus::kFailed)
    return KmlStreamResult::kFailed;

  if (walk.active()) {
    walk.Release();
    if (walk.failed())
      return KmlStreamResult::kFailed;
  } else {
    KmlFolderWalk again(target);
    const LinkContext following{links, links != nullptr ? &links->firstEntry() : nullptr, 0};
    if (WalkAgain(open(), label, survey, again, links != nullptr ? &following : nullptr,
                  messages) == ImportStatus::kFailed)
      return KmlStreamResult::kFailed;
  }

  if (links == nullptr)  // network links name other files, whose placemarks are not fetched
    return result(CheckWalkResult(survey.placemarks, reached, survey.NetworkLinks(), skipped,
                                  pois.Count(), survey.walkedName, file, messages));
  // With the placemarks of the documents that links inside the archive stand
  // for; the links that were not followed name other files.
  return result(CheckWalkResult(survey.placemarks + links->tally.all,
                                reached + links->tally.reached, links->tally.skipped, skipped,
                                pois.Count(), survey.walkedName, file, messages));
}
