/*
 * Reads the entries of a zip archive held in memory through libzip, and keeps the sum of what they
 * inflate to within a bound drawn from the archive's size. Open makes the libzip handle that the
 * lookups and the readers use, so it must succeed first. A KmzEntryStream inflates one entry in
 * pieces and reports its position after each piece to Count, which keeps the furthest point
 * reached per entry; KmzArchive::Read is a loop over such a stream. The counters live in the
 * archive, so streams read side by side draw on the same bound.
 */
#include "kml/kmz_archive.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include <zip.h>

namespace {

struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
struct SourceCloser {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
// Frees what the error holds, not the struct itself, which lives on the stack of Open.
struct ErrorCloser {
  void operator()(zip_error_t* error) const { zip_error_fini(error); }
};

// The length test also turns down a bare ".kml"; letter case is folded for ASCII alone, so
// "DOC.KML" passes and "files/a.kml" does not.
bool IsTopLevelKml(std::string_view name) {
  if (name.size() <= 4 || name.find('/') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos)
    return false;
  std::string suffix(name.substr(name.size() - 4));
  for (char& c : suffix)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return suffix == ".kml";
}

// Returns false whatever the input, so that a check can end by returning its result. The wording
// repeats the ratio and the floor of InflatedSizeBound and has to change with them.
bool TooLarge(const std::string& name, std::uint64_t bound, std::string& why) {
  why = name + " in the archive inflates to more than " + std::to_string(bound) +
        " bytes (200 times the archive, at least 16 MiB): a zip bomb, not a document; refused";
  return false;
}

// The bound passed by the entries read together: the document and those
// it links to.
bool TogetherTooLarge(const std::string& first, std::size_t others, std::uint64_t bound,
                      std::string& why) {
  why = first + " and the " + std::to_string(others) +
        (others == 1 ? " document it links to" : " documents it links to") +
        " inflate to more than " + std::to_string(bound) +
        " bytes in all (200 times the archive, at least 16 MiB): a zip bomb, not a document; "
        "refused";
  return false;
}

}  // namespace

std::uint64_t InflatedSizeBound(std::uint64_t archiveSize) {
  // Deflate packs a KML file some 5 to 50 times; only a crafted entry (a
  // "zip bomb", up to about 1000 times) inflates by more than 200 times.
  // Small archives may inflate to 16 MiB whatever their ratio; the parser
  // takes no document of 4 GiB or more.
  constexpr std::uint64_t kRatio = 200;
  constexpr std::uint64_t kFloor = std::uint64_t{16} << 20;
  constexpr std::uint64_t kParserLimit = (std::uint64_t{4} << 30) - 1;
  // Compared by division first, so that the product cannot overflow. 50,000 bytes give 10,000,000,
  // raised to 16,777,216; 1,000,000 bytes give 200,000,000; from 21,474,837 bytes on the parser
  // limit holds.
  const std::uint64_t byRatio =
      archiveSize > kParserLimit / kRatio ? kParserLimit : archiveSize * kRatio;
  return std::min(kParserLimit, std::max(kFloor, byRatio));
}

bool LooksLikeZip(std::string_view bytes) {
  // An archive begins with its first entry, or, when it holds none, with
  // the end of its (empty) central directory.
  return bytes.starts_with(std::string_view("PK\x03\x04", 4)) ||
         bytes.starts_with(std::string_view("PK\x05\x06", 4));
}

// Discarding closes the archive without writing anything back, and frees the source it owns.
struct KmzArchive::Closer {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

struct KmzArchive::Handle {
  std::unique_ptr<zip_t, Closer> archive;
};

KmzArchive::KmzArchive() = default;
// Defined here, where Handle is complete, since unique_ptr needs the whole type to delete it.
KmzArchive::~KmzArchive() = default;

bool KmzArchive::Open(std::string_view bytes, std::string& why) {
  zip_error_t error;
  zip_error_init(&error);
  const std::unique_ptr<zip_error_t, ErrorCloser> errorGuard(&error);

  std::unique_ptr<zip_source_t, SourceCloser> source(
      zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error));
  if (!source) {
    why = std::string("cannot read the archive: ") + zip_error_strerror(&error);
    return false;
  }
  // A failed open leaves the source with its caller, so the guard still frees it; only a success
  // hands it over.
  std::unique_ptr<zip_t, Closer> archive(zip_open_from_source(source.get(), ZIP_RDONLY, &error));
  if (!archive) {
    why = std::string("a damaged zip archive: ") + zip_error_strerror(&error);
    return false;
  }
  static_cast<void>(source.release());  // the archive owns it now
  // Reached only once the archive is open: a failed Open leaves an earlier archive and its counts
  // as they were.
  handle_ = std::make_unique<Handle>();
  inflatedBound_ = InflatedSizeBound(bytes.size());
  inflated_ = 0;
  counted_.clear();
  firstRead_.clear();
  handle_->archive = std::move(archive);
  return true;
}

std::optional<std::uint64_t> KmzArchive::Find(std::string_view name) const {
  // libzip takes a C string: a name with a zero byte would be cut there and could match another
  // entry.
  if (name.find('\0') != std::string_view::npos)
    return std::nullopt;
  const std::string zeroTerminated(name);
  const zip_int64_t index =
      zip_name_locate(handle_->archive.get(), zeroTerminated.c_str(), ZIP_FL_ENC_GUESS);
  if (index < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(index);
}

std::string KmzArchive::Name(std::uint64_t index) const {
  const char* name = zip_get_name(handle_->archive.get(), index, ZIP_FL_ENC_GUESS);
  return name == nullptr ? std::string() : std::string(name);
}

std::optional<std::uint64_t> KmzArchive::FirstTopLevelKml() const {
  const zip_int64_t count = zip_get_num_entries(handle_->archive.get(), 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    const auto entryIndex = static_cast<zip_uint64_t>(index);
    const char* name = zip_get_name(handle_->archive.get(), entryIndex, ZIP_FL_ENC_GUESS);
    if (name != nullptr && IsTopLevelKml(name))
      return entryIndex;
  }
  return std::nullopt;
}

bool KmzArchive::Count(std::uint64_t index, const std::string& name, std::uint64_t upTo,
                       std::string& why) {
  if (counted_.empty())
    firstRead_ = name;
  std::uint64_t& counted = counted_[index];
  if (upTo <= counted)
    return true;
  // Subtracted on both sides so that nothing wraps, as inflated_ never exceeds the bound. With a
  // bound of 100, 70 inflated in all and this entry counted to 20, an upTo of 50 adds 30 and
  // passes, 51 is refused.
  if (upTo - counted > inflatedBound_ - inflated_) {
    const std::size_t others = counted_.size() - 1;
    return others == 0 ? TooLarge(name, inflatedBound_, why)
                       : TogetherTooLarge(firstRead_, others, inflatedBound_, why);
  }
  inflated_ += upTo - counted;
  counted = upTo;
  return true;
}

bool KmzArchive::CountStated(std::uint64_t index, const std::string& name, std::uint64_t size,
                             std::string& why) {
  // Only the check: the bytes are counted as they inflate.
  const auto found = counted_.find(index);
  const std::uint64_t counted = found == counted_.end() ? 0 : found->second;
  if (size <= counted || size - counted <= inflatedBound_ - inflated_)
    return true;
  if (counted_.empty())
    firstRead_ = name;
  // Listed with 0 bytes, so that the number of others comes out as it does in Count.
  counted_.try_emplace(index, 0);
  const std::size_t others = counted_.size() - 1;
  return others == 0 ? TooLarge(name, inflatedBound_, why)
                     : TogetherTooLarge(firstRead_, others, inflatedBound_, why);
}

bool KmzArchive::Read(std::uint64_t index, std::string& bytes, std::string& why) {
  bytes.clear();
  KmzEntryStream entry(*this, index);
  if (!entry.Open(why))
    return false;
  char chunk[65536];
  while (true) {
    const std::ptrdiff_t read = entry.Read(chunk, why);
    // On failure `bytes` keeps the part read before it.
    if (read < 0)
      return false;
    if (read == 0)
      return true;
    bytes.append(chunk, static_cast<std::size_t>(read));
  }
}

struct KmzEntryStream::Entry {
  std::unique_ptr<zip_file_t, EntryCloser> file;
};

KmzEntryStream::KmzEntryStream(KmzArchive& archive, std::uint64_t index)
    : archive_(archive), index_(index), name_(archive.Name(index)) {}

KmzEntryStream::~KmzEntryStream() = default;

bool KmzEntryStream::Open(std::string& why) {
  zip_t* const archive = archive_.handle_->archive.get();
  // The size the archive states is checked first, so that a bomb is refused
  // before anything is inflated; the entry is still read no further than
  // the bound, whatever the archive says.
  zip_stat_t stat;
  zip_stat_init(&stat);
  // An entry without a stated size goes on, to be counted by Read alone.
  if (zip_stat_index(archive, index_, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 &&
      !archive_.CountStated(index_, name_, stat.size, why))
    return false;
  file_ = std::make_unique<Entry>();
  file_->file.reset(zip_fopen_index(archive, index_, 0));
  if (!file_->file) {
    why = "cannot read " + name_ + " in the archive: " + zip_strerror(archive);
    return false;
  }
  return true;
}

std::ptrdiff_t KmzEntryStream::Read(std::span<char> out, std::string& why) {
  const zip_int64_t read = zip_fread(file_->file.get(), out.data(), out.size());
  if (read < 0) {
    why = "cannot read " + name_ + " in the archive: " + zip_file_strerror(file_->file.get());
    return -1;
  }
  // Counted before the bytes are handed over: a piece that passes the bound is reported as a
  // failure, and position_ stays where it was.
  if (!archive_.Count(index_, name_, position_ + static_cast<std::uint64_t>(read), why))
    return -1;
  position_ += static_cast<std::uint64_t>(read);
  return static_cast<std::ptrdiff_t>(read);
}
