#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "kml/kmz_archive.h"
#include "xml/xml_document.h"
#include "xml/xml_node.h"

// Network links inside a KMZ archive (GDAL's LIBKML driver and Organic Maps
// write a doc.kml of links to the archive's other .kml entries): a link
// whose href is a relative path naming another entry of the same archive
// stands for that entry's document. Any other link (a URL, an absolute
// path, a path leaving the archive, a missing entry) is skipped with a
// warning on standard error; nothing outside the archive is ever fetched or
// read. Each entry is read at most once, so a cycle of links ends there, and
// links are followed to a depth of kMaxLinkDepth.

inline constexpr int kMaxLinkDepth = 16;

// The entry an href names, seen from the entry `from`: the href's %xx
// escapes decoded, resolved against the folder of `from` ("." and ".."
// segments included). No value, with `why` set, for an href that names no
// entry of the archive.
std::optional<std::string> LinkedEntryName(std::string_view href, std::string_view from,
                                           std::string& why);

class KmzLinks {
 public:
  // `archive` holds the bytes of the archive file named `file`, whose entry
  // `firstEntry` is the document walked.
  KmzLinks(std::string archive, std::string file, std::string firstEntry);
  KmzLinks(const KmzLinks&) = delete;
  KmzLinks& operator=(const KmzLinks&) = delete;

  // Opens the archive; false after one line on standard error. The first
  // entry inflated to `firstInflated` bytes: the bound on what the archive
  // inflates to holds for it and the linked documents together.
  bool Open(std::uint64_t firstInflated);

  enum class Outcome {
    kWalk,     // `walked` is to be walked in the link's place
    kSkipped,  // a warning said why
    kFailed,   // the linked document cannot be read; an error was printed
  };
  struct Followed {
    Outcome outcome = Outcome::kSkipped;
    const XmlNode* root = nullptr;       // the linked document's root "kml"
    const XmlNode* walked = nullptr;     // its first Document or Folder, else the root
    const std::string* entry = nullptr;  // the entry read, valid as long as this object
    std::string label;                   // the name messages give it
  };
  // Follows `link`, a NetworkLink of the document of entry `from`, which was
  // reached through `depth` links.
  Followed Follow(const XmlNode& link, const std::string& from, int depth);

  const std::string& firstEntry() const { return firstEntry_; }
  std::size_t followed() const { return documents_.size(); }

  // Frees the trees of the linked documents; their texts stay, with the
  // texts they decoded beside them, as long as this object.
  void ReleaseTrees();

 private:
  struct Linked {
    std::string entry;
    std::string text;
    std::unique_ptr<XmlDocument> document;
    std::deque<std::string> decoded;  // decoded beside the text, once the tree is freed
  };

  Followed Skip(const XmlNode& link, const std::string& from, const std::string& why) const;

  std::string archiveBytes_;
  std::string file_;
  std::string firstEntry_;
  KmzArchive archive_;
  std::set<std::string> read_;
  std::deque<Linked> documents_;
};
