#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// KMZ files: zip archives whose first ".kml" entry at the top level
// (normally "doc.kml") is the document; images and other entries are not
// read.

// Whether `bytes` start with a zip local-file header.
bool LooksLikeZip(std::string_view bytes);

struct KmzDocument {
  bool ok = false;
  std::string entry;  // the name of the entry read
  std::string text;   // its bytes, with ok
  std::string why;    // what went wrong, without ok
};

// Reads the document out of the archive held in `bytes`.
KmzDocument ReadKmzDocument(std::string_view bytes);

// The document entry of an archive held in memory, read as it inflates.
class KmzEntryReader {
 public:
  KmzEntryReader();
  ~KmzEntryReader();
  KmzEntryReader(const KmzEntryReader&) = delete;
  KmzEntryReader& operator=(const KmzEntryReader&) = delete;

  // Opens the archive in `bytes`, which must outlive the reader, and its
  // document entry; false with `why` set when either cannot be read.
  bool Open(std::string_view bytes, std::string& why);
  // The name of the entry opened.
  const std::string& entry() const { return entry_; }
  // Inflates the next bytes of the entry into `out`: their number, 0 at its
  // end, or -1 with `why` set (a damaged entry, one larger than 2 GiB).
  std::ptrdiff_t Read(std::span<char> out, std::string& why);

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
  std::string entry_;
  std::uint64_t read_ = 0;
};
