#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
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

  // The bytes inflated so far by every entry read, an entry read again
  // counted once (up to the furthest point of any of its readings).
  std::uint64_t inflated() const { return inflated_; }

 private:
  friend class KmzEntryStream;

  // Counts the bytes of entry `index`, named `name`, up to `upTo` (from its
  // start), of which the bytes up to the furthest point reached before are
  // counted already. False with `why` set when every entry read would then
  // inflate beyond the bound: `name` alone, or the first entry read and the
  // others together.
  bool Count(std::uint64_t index, const std::string& name, std::uint64_t upTo, std::string& why);
  // The same check for an entry that states its inflated size, before any
  // of it is inflated.
  bool CountStated(std::uint64_t index, const std::string& name, std::uint64_t size,
                   std::string& why);

  struct Closer;
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::uint64_t inflatedBound_ = 0;
  std::uint64_t inflated_ = 0;                      // by the entries read so far
  std::map<std::uint64_t, std::uint64_t> counted_;  // per entry read: its bytes counted
  std::string firstRead_;                           // the first entry read
};

// An entry of an opened archive, read from its start as it inflates: what
// it inflates to counts toward the bound of the archive, together with the
// other entries read (an entry read again counts once). Several entries of
// one archive may be read at the same time; each reader ends before its
// archive.
class KmzEntryStream {
 public:
  KmzEntryStream(KmzArchive& archive, std::uint64_t index);
  ~KmzEntryStream();
  KmzEntryStream(const KmzEntryStream&) = delete;
  KmzEntryStream& operator=(const KmzEntryStream&) = delete;

  // Opens the entry; false with `why` set when it cannot be read, or when
  // it states a size beyond the bound.
  bool Open(std::string& why);
  // The name of the entry.
  const std::string& entry() const { return name_; }
  // Inflates the next bytes of the entry into `out`: their number, 0 at its
  // end, or -1 with `why` set (a damaged entry, one beyond the bound).
  std::ptrdiff_t Read(std::span<char> out, std::string& why);

 private:
  struct Entry;
  KmzArchive& archive_;
  std::uint64_t index_;
  std::string name_;
  std::uint64_t position_ = 0;
  std::unique_ptr<Entry> file_;
};
