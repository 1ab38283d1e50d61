#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// KMZ files: zip archives whose first ".kml" entry at the top level
// (normally "doc.kml") is the document; images and other entries are read
// only when a network link of the document names them.

// The most bytes an entry of an archive of `archiveSize` bytes may inflate
// to: 200 times the archive, at least 16 MiB, below 4 GiB.
std::uint64_t InflatedSizeBound(std::uint64_t archiveSize);

// Whether `bytes` start like a zip archive: with a local-file header, or
// with the end-of-central-directory record of an empty archive.
bool LooksLikeZip(std::string_view bytes);

struct KmzDocument {
  bool ok = false;
  std::string entry;  // the name of the entry read
  std::string text;   // its bytes, with ok
  std::string why;    // what went wrong, without ok
};

// Reads the document out of the archive held in `bytes`.
KmzDocument ReadKmzDocument(std::string_view bytes);

// An archive opened for reading its entries by name. Entry names are UTF-8:
// taken as such when the entry's UTF-8 flag is set or an Info-ZIP Unicode
// Path extra field carries them (as GDAL writes names beyond ASCII), else
// from code page 437 unless they are valid UTF-8.
class KmzArchive {
 public:
  KmzArchive();
  ~KmzArchive();
  KmzArchive(const KmzArchive&) = delete;
  KmzArchive& operator=(const KmzArchive&) = delete;

  // Opens the archive held in `bytes`, which must outlive this object.
  // Returns false with `why` set when it cannot be read.
  bool Open(std::string_view bytes, std::string& why);

  // The entry of that name.
  std::optional<std::uint64_t> Find(std::string_view name) const;
  // Its name as found.
  std::string Name(std::uint64_t index) const;
  // Reads an entry whole into `bytes`; false with `why` set on failure,
  // also when the entries read so far would inflate beyond
  // InflatedSizeBound of the archive.
  bool Read(std::uint64_t index, std::string& bytes, std::string& why);

  // The first ".kml" entry at the top level, or none.
  std::optional<std::uint64_t> FirstTopLevelKml() const;

  // Counts `bytes` that the entry `name` inflated to when it was read
  // apart (the document that links to the others), so that the bound holds
  // for every entry an import reads.
  void CountRead(const std::string& name, std::uint64_t bytes);

 private:
  friend class KmzEntryReader;

  struct Closer;
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::uint64_t inflatedBound_ = 0;
  std::uint64_t inflated_ = 0;  // by the entries read so far
  std::string firstRead_;       // the first of them
  std::size_t entriesRead_ = 0;
};

// The document entry of an archive held in memory, read as it inflates,
// within InflatedSizeBound of the archive.
class KmzEntryReader {
 public:
  KmzEntryReader();
  ~KmzEntryReader();
  KmzEntryReader(const KmzEntryReader&) = delete;
  KmzEntryReader& operator=(const KmzEntryReader&) = delete;

  // Opens the archive in `bytes`, which must outlive the reader, and its
  // document entry; false with `why` set when either cannot be read, or
  // when the entry states a size beyond the bound.
  bool Open(std::string_view bytes, std::string& why);
  // The name of the entry opened.
  const std::string& entry() const { return entry_; }
  // Inflates the next bytes of the entry into `out`: their number, 0 at its
  // end, or -1 with `why` set (a damaged entry, one beyond the bound).
  std::ptrdiff_t Read(std::span<char> out, std::string& why);

 private:
  struct Entry;
  KmzArchive archive_;
  std::unique_ptr<Entry> file_;  // closed before the archive
  std::string entry_;
};
