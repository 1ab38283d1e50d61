#include "kml/kml_stream_walk.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kml/kml_document_checks.h"
#include "kml/kml_stream_feed.h"
#include "kml/kml_survey.h"
#include "pois/import_messages.h"
#include "pois/kept_messages.h"

namespace {

ImportStatus ParserError(const XmlStreamReader& reader, const std::string& label,
                         Messages& messages) {
  if (reader.error() == nullptr)
    return ImportStatus::kFailed;  // the source has said why it could not be read
  const XmlStreamReader::Place& place = reader.errorPlace();
  return SayParserError(messages, reader.error(),
                        label + ":" + std::to_string(place.line) + ":" +
                            std::to_string(place.column) + ": " + reader.error());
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
  void Follow(KmlStreamFeed::Step step) {
    if (step == KmlStreamFeed::Step::kFailed)
      failed_ = true;  // the walk stopped there; the survey goes on
    else if (step != KmlStreamFeed::Step::kOn)
      GiveUp();
  }

  KmlWalkTarget target_;
  KeptMessages kept_;
  KmlFolderWalk walk_;
  KmlFollowedLinks following_;
  KmlStreamFeed feed_;
  std::int32_t groupsBefore_;
  DocumentPois::Mark poisBefore_;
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
                       const KmlSurvey& survey, KmlFolderWalk& walk,
                       const KmlFollowedLinks* following, Messages& messages) {
  if (!source)
    return ImportStatus::kFailed;
  XmlStreamReader reader(std::move(*source));
  reader.StopCountingPlaces();  // found well formed by the first pass
  WalkedElement walked(survey.walkedChild, survey.wrappers());
  KmlStreamFeed feed(walk, &survey.folderNames, following);
  while (true) {
    KmlStreamFeed::Step step = KmlStreamFeed::Step::kOn;
    switch (reader.Next()) {
      case XmlStreamReader::Event::kStart:
        step = feed.Start(reader, walked.Starts(KmlLocalName(reader.name()), reader.depth()));
        break;
      case XmlStreamReader::Event::kEnd:
        step = feed.End(reader);
        break;
      case XmlStreamReader::Event::kDone:
        if (feed.AsSurveyed(survey.reachedPlacemarks))
          return ImportStatus::kOk;
        step = KmlStreamFeed::Step::kNotSurveyed;
        break;
      case XmlStreamReader::Event::kError:
        if (reader.error() == nullptr)
          return ImportStatus::kFailed;
        step = KmlStreamFeed::Step::kNotSurveyed;
        break;
    }
    if (step == KmlStreamFeed::Step::kFailed)
      return ImportStatus::kFailed;
    if (step != KmlStreamFeed::Step::kOn)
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
  if (KmlLocalName(survey.rootName) != "kml")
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
  const KmlFollowedLinks following{&links, &followed.entry, depth + 1};
  return WalkAgain(document.Open(), followed.label, survey, again, &following, target.messages);
}

KmlStreamResult ImportKmlStream(const KmlOpener& open, const std::string& label,
                                const std::string& file, PtrList<PoiGroup>& groups,
                                DocumentPois& pois, Messages& messages, KmzLinks* links,
                                bool twoPasses, const std::function<bool()>& beforeParserError) {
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

  if (KmlLocalName(survey.rootName) == "gpx") {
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

  if (KmlLocalName(survey.rootName) != "kml")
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
    const KmlFollowedLinks following{links, links != nullptr ? &links->firstEntry() : nullptr, 0};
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
