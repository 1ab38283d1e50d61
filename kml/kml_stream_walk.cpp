#include "kml/kml_stream_walk.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record_string.h"
#include "kml/kml_document_checks.h"
#include "kml/kml_placemark.h"
#include "kml/level_stack.h"
#include "pois/walk_output.h"
#include "text/utf.h"

namespace {

// The tag name without its namespace prefix: the part after the first ':'.
std::string_view LocalName(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

int ParserError(const XmlStreamReader& reader, const std::string& label) {
  if (reader.error() == nullptr)
    return 0;  // the source has said why it could not be read
  std::printf("Parser error: %s\n", reader.error());
  std::fprintf(stderr, "igoconv: %s:%zu:%zu: %s\n", label.c_str(), reader.errorPlace().line,
               reader.errorPlace().column, reader.error());
  return 0;
}

// The text of the captured "name" element that ended.
std::string NameText(const XmlStreamReader& reader) {
  return std::string(reader.capturedTree()->text().value_or(std::string_view()));
}

// What the walk needs to know of the whole document before it starts,
// gathered in a first pass that also makes sure that the document is well
// formed, so that nothing is said about its contents before that is known.
struct KmlSurvey {
  std::string rootName;
  // The root's children by name, while no walked element is found (for
  // the message that there is none).
  RootChildNames holds;
  // The walked element: which child of the root it is.
  std::optional<std::size_t> walkedChild;
  std::string walkedName;
  bool walkedIsPlacemark = false;
  std::size_t placemarks = 0;         // anywhere below the root
  std::size_t reachedPlacemarks = 0;  // those the walk imports
  std::size_t networkLinks = 0;       // below the walked element
  // The text of the "name" element of the walked element, then of each
  // folder and document the walk enters, in document order: a name may
  // follow the folder's first placemark.
  std::vector<std::string> folderNames;
  // The walked element if it is a container, then the first container in
  // each of them, with what they hold directly: what tells the wrapper of a
  // folder that Google Earth saved.
  struct ChainLink {
    bool document = false;
    std::size_t placemarks = 0;
    std::size_t networkLinks = 0;
    std::size_t containers = 0;
  };
  std::vector<ChainLink> chain;
  // Where text after the end of the root element begins.
  std::optional<XmlStreamReader::Place> strayText;
  // For a linked document, whose root is walked when it holds no Document
  // or Folder: the root's placemarks, and the text of its "name" element.
  std::size_t rootPlacemarks = 0;
  std::string rootOwnName;
};

// Where a linked document is walked: in the link's place, behind the full
// name `prefix` of the folder that holds the link (none: directly in the
// walked element), named `fallback` (the link's name) when the walked element
// has no name of its own.
struct LinkedPlace {
  const std::u16string* prefix = nullptr;
  std::optional<std::string> fallback;
};

// The walk done during the first pass, its lines kept until the document is
// known to be well formed. It gives up, and the walk is done in a second
// pass, where a folder's name is not known before the folder's first
// placemark or subfolder (a name may follow them), and when the lines kept
// grow large.
//
// The walk of a linked document (`linked`) enters its walked element like a
// folder; giving up, it forgets only what it added itself.
struct OnePassWalk {
  OnePassWalk(PtrList<PoiGroup>& groups, KmlPois& pois, SkipTally& skipped,
              const LinkedPlace* linked = nullptr)
      : groups(groups),
        pois(pois),
        skipped(skipped),
        linked(linked),
        groupsBefore(groups.Count()),
        poisBefore(pois.Marked()),
        skippedBefore(skipped) {}

  struct Frame {
    KmlFolder frame;
    std::string name;
    bool named = false;
    bool entered = false;
    bool walked = false;
    std::size_t parent = SIZE_MAX;
  };

  // Enters frame `index` as the walk of the second pass would; false when
  // its name is not known yet.
  bool Enter(std::size_t index) {
    Frame& entry = frames[index];
    if (entry.entered)
      return true;
    if (!entry.named)
      return false;
    if (entry.walked && linked != nullptr) {
      const bool fallsBack = entry.name.empty() && linked->fallback;
      entry.frame = EnterKmlFolder(linked->prefix, fallsBack ? *linked->fallback : entry.name,
                                   &skipped, output);
    } else if (entry.walked) {
      entry.frame.fullName = Utf8ToUtf16(entry.name);
      KeepStorable(entry.frame.fullName);
      entry.frame.skipped = &skipped;
      entry.frame.output = &output;
    } else {
      const Frame& parent = frames[entry.parent];
      entry.frame =
          EnterKmlFolder(parent.walked && linked == nullptr ? nullptr : &parent.frame.fullName,
                         entry.name, &skipped, output);
    }
    entry.entered = true;
    return true;
  }

  void GiveUp() {
    active = false;
    groups.Truncate(groupsBefore);
    pois.Truncate(poisBefore);
    skipped = skippedBefore;
    output.Drop();
    frames.clear();
  }

  static constexpr std::size_t kMostKept = std::size_t{16} << 20;

  PtrList<PoiGroup>& groups;
  KmlPois& pois;
  SkipTally& skipped;
  const LinkedPlace* linked;
  std::int32_t groupsBefore;
  KmlPois::Mark poisBefore;
  SkipTally skippedBefore;
  WalkOutput output{true};
  std::vector<Frame> frames;
  bool active = true;
  bool failed = false;  // a placemark could not be imported: the walk stopped there
};

// The first pass; with `walk`, it also walks the document. In a linked
// document (`linked`) the walked element is the root's first Document or
// Folder; the walk gives up at a NetworkLink when links are followed.
int FirstPass(XmlStreamReader& reader, const std::string& label, KmlSurvey& survey,
              OnePassWalk* walk, bool followLinks, bool linked,
              const std::function<bool()>& beforeParserError) {
  constexpr std::size_t kRootSlot = SIZE_MAX;
  struct Level {
    bool walked = false;       // the walked element, or inside it
    bool frame = false;        // the walked folder, or a folder the walk enters
    bool hasSlot = false;      // the walked element, or a folder the walk enters
    bool named = false;        // its first "name" element was seen
    bool nameElement = false;  // the first "name" element of its parent
    std::size_t slot = 0;      // its text in folderNames (a frame's; a name element's)
    // For the walk: its frame (the walked element, a folder), or the frame
    // of a placemark it imports; and whether it lies in a captured element.
    std::size_t walkFrame = SIZE_MAX;
    std::size_t placemarkFrame = SIZE_MAX;
    bool captured = false;
    std::size_t chain = SIZE_MAX;  // its place in survey.chain
    bool operator==(const Level&) const = default;
  };
  LevelStack<Level> levels;
  std::size_t rootChildren = 0;
  const auto walking = [walk] { return walk != nullptr && walk->active && !walk->failed; };
  while (true) {
    switch (reader.Next()) {
      case XmlStreamReader::Event::kStart: {
        const std::string_view name = reader.name();
        const std::string_view local = LocalName(name);
        Level level;
        if (levels.empty()) {
          survey.rootName = name;
          level.hasSlot = linked;  // its name names the walked root
          level.slot = kRootSlot;
          levels.push_back(level);
          break;
        }
        const Level& parent = levels.back();
        level.captured = parent.captured;
        if (local == "Placemark") {
          ++survey.placemarks;
          survey.reachedPlacemarks += parent.frame ? 1 : 0;
          survey.rootPlacemarks += levels.size() == 1 ? 1 : 0;
        }
        if (levels.size() == 1) {
          ++rootChildren;
          if (!survey.walkedChild) {
            survey.holds.Add(name);
            if (IsKmlContainerName(local) || (!linked && local == "Placemark")) {
              survey.walkedChild = rootChildren - 1;
              survey.walkedName = name;
              survey.walkedIsPlacemark = local == "Placemark";
              level.walked = true;
              level.frame = !survey.walkedIsPlacemark;
              level.hasSlot = true;  // a lone placemark, too, names its group
              level.slot = survey.folderNames.size();
              survey.folderNames.emplace_back();
              if (!survey.walkedIsPlacemark) {
                level.chain = 0;
                survey.chain.push_back({local == "Document"});
              }
              if (walking()) {
                OnePassWalk::Frame frame;
                frame.walked = true;
                walk->frames.push_back(std::move(frame));
                level.walkFrame = walk->frames.size() - 1;
                if (survey.walkedIsPlacemark) {
                  level.placemarkFrame = level.walkFrame;
                  level.captured = true;
                  reader.Capture();
                }
              }
            }
          }
        } else {
          level.walked = parent.walked;
          if (parent.walked && local == "NetworkLink") {
            ++survey.networkLinks;
            // The documents links stand for are walked in their places once
            // this one is known to be well formed: in the second pass.
            if (followLinks && walking())
              walk->GiveUp();
          }
          const bool container = IsKmlContainerName(local);
          if (parent.chain != SIZE_MAX) {
            KmlSurvey::ChainLink& link = survey.chain[parent.chain];
            link.placemarks += local == "Placemark" ? 1 : 0;
            link.networkLinks += local == "NetworkLink" ? 1 : 0;
            link.containers += container ? 1 : 0;
            if (container && link.containers == 1 && parent.chain + 1 == survey.chain.size()) {
              level.chain = parent.chain + 1;
              survey.chain.push_back({local == "Document"});
            }
          }
          if (parent.frame && container) {
            level.frame = true;
            level.hasSlot = true;
            level.slot = survey.folderNames.size();
            survey.folderNames.emplace_back();
          }
          if (walking() && parent.frame && (container || local == "Placemark")) {
            if (!walk->Enter(parent.walkFrame)) {
              walk->GiveUp();
            } else if (container) {
              walk->frames[parent.walkFrame].frame.holdsFolders = true;
              OnePassWalk::Frame frame;
              frame.parent = parent.walkFrame;
              walk->frames.push_back(std::move(frame));
              level.walkFrame = walk->frames.size() - 1;
            } else {
              level.placemarkFrame = parent.walkFrame;
              level.captured = true;
              reader.Capture();
            }
          }
        }
        if (local == "name" && parent.hasSlot && !parent.named) {
          if (!parent.captured) {  // a lone placemark's name is taken from its tree
            level.nameElement = true;
            level.slot = parent.slot;
            level.captured = true;
            reader.Capture();
          }
          levels.MutableBack().named = true;  // `parent` is not used after this
        }
        levels.push_back(level);
        break;
      }
      case XmlStreamReader::Event::kEnd: {
        const Level level = levels.back();
        levels.pop_back();
        if (level.nameElement) {
          std::string text = NameText(reader);
          if (walking() && levels.back().walkFrame != SIZE_MAX) {
            OnePassWalk::Frame& frame = walk->frames[levels.back().walkFrame];
            frame.name = text;
            frame.named = true;
          }
          (level.slot == kRootSlot ? survey.rootOwnName : survey.folderNames[level.slot]) =
              std::move(text);
        }
        if (level.placemarkFrame != SIZE_MAX) {  // captured for the walk
          const XmlNode& placemark = *reader.capturedTree();
          const bool lone = level.walked && levels.size() == 1;
          if (lone) {
            // A lone placemark: its group is named after it.
            const XmlNode* own = placemark.FindChild("name");
            survey.folderNames[level.slot] =
                own != nullptr ? std::string(own->text().value_or(std::string_view())) : "";
          }
          if (walking()) {
            if (lone) {
              OnePassWalk::Frame& frame = walk->frames[level.placemarkFrame];
              frame.name = survey.folderNames[level.slot];
              frame.named = true;
              walk->Enter(level.placemarkFrame);
            }
            if (ImportKmlPlacemark(walk->frames[level.placemarkFrame].frame, placemark,
                                   walk->groups, walk->pois) == 0)
              walk->failed = true;
          }
        }
        if (level.walkFrame != SIZE_MAX && walking()) {
          // A folder without placemarks or subfolders is entered at its end,
          // its name known by then, or known to be missing.
          OnePassWalk::Frame& frame = walk->frames[level.walkFrame];
          frame.named = true;
          walk->Enter(level.walkFrame);
          if ((!frame.walked || linked) && !frame.frame.groupIndex)
            walk->pois.AddFolderWithoutPois(
                std::u16string(StoredRecordText(frame.frame.fullName)),
                !frame.frame.holdsFolders && frame.frame.placemarks == 0);
          walk->frames.pop_back();
        }
        if (walking() && walk->output.kept() > OnePassWalk::kMostKept)
          walk->GiveUp();
        break;
      }
      case XmlStreamReader::Event::kDone:
        survey.strayText = reader.strayText();
        return 1;
      case XmlStreamReader::Event::kError:
        if (reader.error() != nullptr && beforeParserError && !beforeParserError())
          return 0;
        return ParserError(reader, label);
    }
  }
}

// What the second pass walks: the walked element (a child of the root, or
// the root itself) and the names of the folders it enters, in document
// order. The walked element of the document is a group without prefix and
// without a line of its own; that of a linked document is entered like a
// folder, behind `prefix`.
struct WalkPlan {
  std::optional<std::size_t> walkedChild;  // none: the root
  bool walkedIsPlacemark = false;
  const std::vector<std::string>* folderNames = nullptr;
  std::size_t reachedPlacemarks = 0;
  bool linked = false;
  const std::u16string* prefix = nullptr;  // of a linked document
};

// The network links the walk follows: those of the document of entry
// `entry` of the archive, reached through `depth` links.
struct LinkContext {
  KmzLinks* links = nullptr;
  const std::string* entry = nullptr;
  int depth = 0;
};

// The second pass: enters the folders as they start and imports each
// placemark when it ends, from the reader's tree of the placemark alone;
// walks a followed network link's document when the link ends. Returns 1,
// 0 after the messages that say why the walk stopped, or -1 when the
// document is not the one the first pass read.
int Walk(XmlStreamReader& reader, const WalkPlan& plan, SkipTally& skipped, WalkOutput& output,
         PtrList<PoiGroup>& groups, KmlPois& pois, const LinkContext* following) {
  enum class Kind { kOther, kFrame, kPlacemark, kLink };
  struct Level {
    Kind kind = Kind::kOther;
    bool walked = false;
    std::size_t frame = 0;  // a placemark's or link's folder, in `frames`
    bool operator==(const Level&) const = default;
  };
  const std::vector<std::string>& names = *plan.folderNames;
  LevelStack<Level> levels;
  std::vector<KmlFolder> frames;
  std::size_t rootChildren = 0;
  std::size_t nextName = 0;
  std::size_t placemarks = 0;
  // The prefix of what a frame holds: none for the walked element of the
  // document, the first frame.
  const auto prefixIn = [&](std::size_t frame) {
    return frame == 0 && !plan.linked ? nullptr : &frames[frame].fullName;
  };
  while (true) {
    switch (reader.Next()) {
      case XmlStreamReader::Event::kStart: {
        const std::string_view local = LocalName(reader.name());
        Level level;
        const bool walked = plan.walkedChild
                                ? levels.size() == 1 && rootChildren++ == *plan.walkedChild
                                : levels.empty();
        if (walked) {
          level.walked = true;
          if (nextName >= names.size())
            return -1;
          if (plan.linked) {
            frames.push_back(EnterKmlFolder(plan.prefix, names[nextName++], &skipped, output));
          } else {
            KmlFolder frame;
            frame.skipped = &skipped;
            frame.output = &output;
            frame.fullName = Utf8ToUtf16(names[nextName++]);
            KeepStorable(frame.fullName);
            frames.push_back(std::move(frame));
          }
          level.frame = frames.size() - 1;
          level.kind = Kind::kFrame;
          if (plan.walkedIsPlacemark) {
            level.kind = Kind::kPlacemark;
            reader.Capture();
          }
        } else if (!levels.empty() && levels.back().kind == Kind::kFrame) {
          const Level& parent = levels.back();
          if (local == "Placemark") {
            level.kind = Kind::kPlacemark;
            level.frame = parent.frame;
            reader.Capture();
          } else if (IsKmlContainerName(local)) {
            if (nextName >= names.size())
              return -1;
            frames[parent.frame].holdsFolders = true;
            frames.push_back(
                EnterKmlFolder(prefixIn(parent.frame), names[nextName++], &skipped, output));
            level.kind = Kind::kFrame;
            level.frame = frames.size() - 1;
          } else if (following != nullptr && local == "NetworkLink") {
            frames[parent.frame].holdsFolders = true;
            level.kind = Kind::kLink;
            level.frame = parent.frame;
            reader.Capture();
          }
        }
        levels.push_back(level);
        break;
      }
      case XmlStreamReader::Event::kEnd: {
        const Level level = levels.back();
        levels.pop_back();
        if (level.kind == Kind::kPlacemark) {
          ++placemarks;
          if (ImportKmlPlacemark(frames[level.frame], *reader.capturedTree(), groups, pois) == 0)
            return 0;
        }
        if (level.kind == Kind::kLink &&
            WalkKmzLink(*following->links, *reader.capturedTree(), prefixIn(level.frame),
                        *following->entry, following->depth, skipped, output, groups, pois) == 0)
          return 0;
        if (level.kind == Kind::kFrame && (!level.walked || plan.linked) &&
            !frames.back().groupIndex)
          pois.AddFolderWithoutPois(std::u16string(StoredRecordText(frames.back().fullName)),
                                    !frames.back().holdsFolders && frames.back().placemarks == 0);
        if (level.kind == Kind::kFrame || level.walked)
          frames.pop_back();
        break;
      }
      case XmlStreamReader::Event::kDone:
        return placemarks == plan.reachedPlacemarks && nextName == names.size() ? 1 : -1;
      case XmlStreamReader::Event::kError:
        return reader.error() == nullptr ? 0 : -1;
    }
  }
}

// The second pass over the document labelled `label`, read from `source`
// once the first pass has found it well formed: the walk of Walk. Returns 1,
// or 0 after the messages that say why the walk stopped, among them that the
// document is not the one the first pass read.
int WalkAgain(std::optional<XmlStreamReader::Source> source, const std::string& label,
              const WalkPlan& plan, SkipTally& skipped, WalkOutput& output,
              PtrList<PoiGroup>& groups, KmlPois& pois, const LinkContext* following) {
  if (!source)
    return 0;
  XmlStreamReader reader(std::move(*source));
  reader.StopCountingPlaces();  // found well formed by the first pass
  const int walked = Walk(reader, plan, skipped, output, groups, pois, following);
  if (walked < 0) {
    std::fprintf(stderr, "igoconv: %s changed while it was read; the database is left as it was\n",
                 label.c_str());
    return 0;
  }
  return walked;
}

}  // namespace

int WalkKmzLink(KmzLinks& links, const XmlNode& link, const std::u16string* prefix,
                const std::string& from, int depth, SkipTally& skipped, WalkOutput& output,
                PtrList<PoiGroup>& groups, KmlPois& pois) {
  const XmlNode* linkName = link.FindChild("name");
  const std::optional<std::string> fallback =
      linkName == nullptr ? std::nullopt
                          : std::optional<std::string>(linkName->text().value_or(""));
  const KmzLinks::Followed followed = links.Follow(link, from, depth);
  switch (followed.outcome) {
    case KmzLinks::Outcome::kFailed:
      return 0;
    case KmzLinks::Outcome::kSkipped:
      ++links.tally.skipped;
      return 1;
    case KmzLinks::Outcome::kWalk:
      break;
  }
  KmzEntryDocument& document = *followed.document;
  const LinkedPlace place{prefix, fallback};
  KmlSurvey survey;
  OnePassWalk walk(groups, pois, skipped, &place);
  {
    std::optional<XmlStreamReader::Source> source = document.Open();
    if (!source)
      return 0;
    XmlStreamReader reader(std::move(*source));
    if (FirstPass(reader, followed.label, survey, &walk, true, true,
                  [&document] { return document.RestWithinBound(); }) == 0)
      return 0;
  }
  if (LocalName(survey.rootName) != "kml") {
    std::fprintf(stderr, "igoconv: %s: the root element is <%s>, not <kml>: no KML document\n",
                 followed.label.c_str(), survey.rootName.c_str());
    return 0;
  }
  if (!survey.walkedChild) {
    // The root is walked: its placemarks make its group; it is walked in
    // the second pass.
    walk.GiveUp();
    survey.walkedName = survey.rootName;
    survey.folderNames.assign(1, std::move(survey.rootOwnName));
    survey.reachedPlacemarks = survey.rootPlacemarks;
  }
  const std::size_t reached = survey.reachedPlacemarks;
  links.tally.all += survey.placemarks;
  links.tally.reached += reached;
  if (survey.placemarks > reached)
    std::fprintf(stderr,
                 "igoconv: warning: %zu placemarks of %s lie outside <%s> and its folders, the "
                 "part that is imported; left out\n",
                 survey.placemarks - reached, followed.label.c_str(), survey.walkedName.c_str());
  if (walk.active) {
    // Walked in the first pass: what it said is said now.
    walk.output.Print();
    return walk.failed ? 0 : 1;
  }
  // Named after the link when it has no name of its own.
  if (survey.folderNames.front().empty() && fallback)
    survey.folderNames.front() = *fallback;

  WalkPlan plan;
  plan.walkedChild = survey.walkedChild;
  plan.folderNames = &survey.folderNames;
  plan.reachedPlacemarks = reached;
  plan.linked = true;
  plan.prefix = prefix;
  const LinkContext following{&links, &followed.entry, depth + 1};
  return WalkAgain(document.Open(), followed.label, plan, skipped, output, groups, pois,
                   &following);
}

int ImportKmlStream(const KmlOpener& open, const std::string& label, const std::string& fileName,
                    PtrList<PoiGroup>& groups, KmlPois& pois, KmzLinks* links, bool twoPasses,
                    const std::function<bool()>& beforeParserError) {
  const char* file = fileName.c_str();
  KmlSurvey survey;
  SkipTally skipped;
  OnePassWalk walk(groups, pois, skipped);
  if (twoPasses)
    walk.GiveUp();
  {
    std::optional<XmlStreamReader::Source> source = open();
    if (!source)
      return 0;
    XmlStreamReader reader(std::move(*source));
    if (FirstPass(reader, label, survey, &walk, links != nullptr, false, beforeParserError) == 0)
      return 0;
  }

  // A GPX document and the wrapper of a folder saved by Google Earth are
  // walked from the document's tree.
  if (LocalName(survey.rootName) == "gpx") {
    walk.GiveUp();
    return kImportFromTree;
  }
  bool savedFolder = false;
  if (survey.chain.size() >= 2) {
    const KmlSurvey::ChainLink& outer = survey.chain[0];
    const KmlSurvey::ChainLink& inner = survey.chain[1];
    savedFolder = outer.document && outer.placemarks == 0 && outer.networkLinks == 0 &&
                  outer.containers == 1 && inner.placemarks == 0 && inner.containers > 0;
  }
  if (savedFolder) {
    walk.GiveUp();
    return kImportFromTree;
  }
  if (const auto& stray = survey.strayText)
    std::fprintf(stderr,
                 "igoconv: warning: %s:%zu:%zu: text after the end of the root element, ignored\n",
                 label.c_str(), stray->line, stray->column);

  if (LocalName(survey.rootName) != "kml")
    return RefuseNotKml(survey.rootName, file);
  if (!survey.walkedChild)
    return RefuseNothingWalked(survey.rootName, survey.holds, file);
  if (survey.walkedIsPlacemark)
    survey.reachedPlacemarks = 1;
  const std::size_t reached = survey.reachedPlacemarks;
  if (CheckUnreachedPlacemarks(survey.placemarks, reached, survey.walkedName, file) == 0)
    return 0;

  if (walk.active) {
    // Walked in the first pass: what it said is said now.
    walk.output.Print();
    if (walk.failed)
      return 0;
  } else {
    WalkOutput output(false);
    WalkPlan plan;
    plan.walkedChild = survey.walkedChild;
    plan.walkedIsPlacemark = survey.walkedIsPlacemark;
    plan.folderNames = &survey.folderNames;
    plan.reachedPlacemarks = reached;
    const LinkContext following{links, links != nullptr ? &links->firstEntry() : nullptr, 0};
    if (WalkAgain(open(), label, plan, skipped, output, groups, pois,
                  links != nullptr ? &following : nullptr) == 0)
      return 0;
  }

  if (links == nullptr)  // network links name other files, whose placemarks are not fetched
    return CheckWalkResult(survey.placemarks, reached, survey.networkLinks, skipped, pois.Count(),
                           survey.walkedName, file);
  // With the placemarks of the documents that links inside the archive stand
  // for; the links that were not followed name other files.
  return CheckWalkResult(survey.placemarks + links->tally.all, reached + links->tally.reached,
                         links->tally.skipped, skipped, pois.Count(), survey.walkedName, file);
}
