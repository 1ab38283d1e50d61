#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "kml/kmz_archive.h"
#include "kml/kmz_entry_document.h"
#include "xml/xml_node.h"
#include "xml/xml_stream_reader.h"

// Network links inside a KMZ archive (GDAL's LIBKML driver and Organic Maps
// write a doc.kml of links to the archive's other .kml entries): a link
// whose href is a relative path naming another entry of the same archive
// stands for that entry's document. Any other link (a URL, an absolute
// path, a path leaving the archive, a missing entry) is skipped with a
// warning on standard error; nothing outside the archive is ever fetched or
// read. Each entry is followed at most once, so a cycle of links ends there,
// and links are followed to a depth of kMaxLinkDepth. Linked documents are
// read as they inflate, never held whole (unless they must be converted from
// another encoding), and the bound on what the archive inflates to holds for
// every entry read together.

inline constexpr int kMaxLinkDepth = 16;

// The entry an href names, seen from the entry `from`: the href's %xx
// escapes decoded, resolved against the folder of `from` ("." and ".."
// segments included). No value, with `why` set, for an href that names no
// entry of the archive.
std::optional<std::string> LinkedEntryName(std::string_view href, std::string_view from,
                                           std::string& why);

class KmzLinks {
 public:
  // `archive` is the archive file named `file`, whose entry `firstEntry` is
  // the document walked; it outlives this object.
  // `messages` hears of the linked entries that fail as they inflate.
  KmzLinks(KmzArchive& archive, std::string file, std::string firstEntry, Messages& messages);
  KmzLinks(const KmzLinks&) = delete;
  KmzLinks& operator=(const KmzLinks&) = delete;

  enum class Outcome {
    kWalk,     // `document` is to be walked in the link's place
    kSkipped,  // a warning said why
    kFailed,   // the linked document cannot be read; an error was printed
  };
  struct Followed {
    Outcome outcome = Outcome::kSkipped;
    std::string entry;  // the entry named, with kWalk
    std::string label;  // the name messages give it
    std::unique_ptr<KmzEntryDocument> document;
  };
  // Follows `link`, a NetworkLink of the document of entry `from`, which was
  // reached through `depth` links.
  Followed Follow(const XmlNode& link, const std::string& from, int depth);

  const std::string& file() const { return file_; }
  const std::string& firstEntry() const { return firstEntry_; }

  // What the links met so far came to: those not followed, and the
  // placemarks of the documents followed, all of them and those the walk
  // reaches.
  struct Tally {
    std::size_t skipped = 0;
    std::size_t all = 0;
    std::size_t reached = 0;
  };
  Tally tally;

 private:
  Followed Skip(const XmlNode& link, const std::string& from, const std::string& why) const;

  KmzArchive& archive_;
  std::string file_;
  Messages& messages_;
  std::string firstEntry_;
  std::set<std::string> read_;
};
