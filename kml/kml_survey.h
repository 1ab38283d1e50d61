#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kml/kml_document_checks.h"
#include "kml/level_stack.h"
#include "xml/xml_stream_reader.h"

// What a walk needs to know of a whole KML document before it starts,
// gathered as a reader goes through it once: which element is walked, the
// names of the folders it enters (a folder's name may follow its first
// placemark), and the counts the document's checks need.
class KmlSurvey {
 public:
  // In a linked document (`linked`) the walked element is the root's first
  // Document or Folder, else the root itself; in the document read, the
  // root's first Document, Folder or Placemark.
  explicit KmlSurvey(bool linked) : linked_(linked) {}

  // Told every start and end of an element, and the end of the document.
  void Start(XmlStreamReader& reader);
  void End(XmlStreamReader& reader);
  void Done(const XmlStreamReader& reader) { strayText = reader.strayText(); }
  // Whether the element that started last is the walked element.
  bool startedWalked() const { return startedWalked_; }

  // The Documents that Google Earth wraps around a folder it saved: how
  // many of them, from the walked element in, are to be passed over.
  std::size_t SavedFolderWrappers() const;
  // Walks the element inside that many wrappers instead.
  void Unwrap(std::size_t wrappers);
  std::size_t wrappers() const { return wrappers_; }
  // Walks the root (a linked document without Document or Folder).
  void WalkRoot();

  std::string rootName;
  // The root's children by name, while no walked element is found (for
  // the message that there is none).
  RootChildNames holds;
  // The walked element: which child of the root it is (none: the root).
  std::optional<std::size_t> walkedChild;
  std::string walkedName;
  bool walkedIsPlacemark = false;
  std::size_t placemarks = 0;         // anywhere below the root
  std::size_t reachedPlacemarks = 0;  // those the walk imports
  // The text of the "name" element of the walked element (of a lone
  // placemark: of its own), then of each folder and document the walk
  // enters, in document order.
  std::vector<std::string> folderNames;
  // Where text after the end of the root element begins.
  std::optional<XmlStreamReader::Place> strayText;

  // Network links below the walked element.
  std::size_t NetworkLinks() const;

 private:
  // The walked element if it is a container, then the first container in
  // each of them, with what they hold directly, and the network links
  // below them that lie below no later one.
  struct ChainLink {
    std::string name;
    bool document = false;
    std::size_t placemarks = 0;
    std::size_t networkLinks = 0;
    std::size_t containers = 0;
    std::size_t linksBelow = 0;
  };
  static constexpr std::size_t kNone = SIZE_MAX;
  static constexpr std::size_t kRootSlot = SIZE_MAX - 1;
  struct Level {
    bool walked = false;              // the walked element, or inside it
    bool frame = false;               // the walked folder, or a folder the walk enters
    bool hasSlot = false;             // it has a text in folderNames
    bool named = false;               // its first "name" element was seen
    bool nameElement = false;         // the first "name" element of its parent
    bool captured = false;            // inside a lone placemark, which is read whole
    std::size_t slot = 0;             // its text in folderNames (a frame's; a name element's)
    std::size_t chain = kNone;        // its place in chain_
    std::size_t withinChain = kNone;  // the place of the innermost chain link around it
    bool operator==(const Level&) const = default;
  };

  bool linked_;
  LevelStack<Level> levels_;
  std::size_t rootChildren_ = 0;
  bool startedWalked_ = false;
  std::vector<ChainLink> chain_;
  std::size_t wrappers_ = 0;
  std::size_t networkLinks_ = 0;  // below the walked element before Unwrap
  // For a linked document whose root is walked: the root's placemarks, and
  // the text of its "name" element.
  std::size_t rootPlacemarks_ = 0;
  std::string rootOwnName_;
};
