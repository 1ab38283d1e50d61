/*
 * Pulls one KML document out of a zip archive held in memory, using libzip. ReadKmzDocument wraps
 * the bytes in a zip source, opens an archive on it and goes through the entries in index order
 * until IsTopLevelKml accepts a name; that entry is inflated chunk by chunk into the result.
 * Failures return through Failed, which leaves ok false and fills why, while unique_ptr guards
 * release the libzip handles on the way out.
 */
#include "convert/kmz_archive.h"

#include <cstdint>
#include <memory>

#include <zip.h>

namespace {

// A document larger than this is refused rather than inflated.
constexpr std::uint64_t kMaxDocumentBytes = std::uint64_t{1} << 31;

// The archive is opened read-only, so zip_discard frees it with nothing to write back.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
struct SourceCloser {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct ErrorCloser {
  void operator()(zip_error_t* error) const { zip_error_fini(error); }
};

bool IsTopLevelKml(std::string_view name) {
  // A name needs something before the suffix: "a.kml" passes, ".kml" alone does not. Either kind
  // of slash marks a subfolder.
  if (name.size() <= 4 || name.find('/') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos)
    return false;
  std::string suffix(name.substr(name.size() - 4));
  for (char& c : suffix)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return suffix == ".kml";
}

KmzDocument Failed(std::string why) {
  KmzDocument result;
  result.why = std::move(why);
  return result;
}

}  // namespace

bool LooksLikeZip(std::string_view bytes) {
  // An archive begins with its first entry, or, when it holds none, with
  // the end of its (empty) central directory.
  return bytes.starts_with(std::string_view("PK\x03\x04", 4)) ||
         bytes.starts_with(std::string_view("PK\x05\x06", 4));
}

KmzDocument ReadKmzDocument(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  const std::unique_ptr<zip_error_t, ErrorCloser> errorGuard(&error);

  // The 0 leaves the buffer with the caller: libzip reads the bytes in place, so they must stay
  // valid until the archive is closed.
  std::unique_ptr<zip_source_t, SourceCloser> source(
      zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error));
  if (!source)
    return Failed(std::string("cannot read the archive: ") + zip_error_strerror(&error));
  const std::unique_ptr<zip_t, ArchiveCloser> archive(
      zip_open_from_source(source.get(), ZIP_RDONLY, &error));
  if (!archive)
    return Failed(std::string("a damaged zip archive: ") + zip_error_strerror(&error));
  // After a failed open the guard still holds the source and frees it; after a successful one,
  // keeping it here would free it twice.
  static_cast<void>(source.release());  // the archive owns it now

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    const auto entryIndex = static_cast<zip_uint64_t>(index);
    const char* name = zip_get_name(archive.get(), entryIndex, ZIP_FL_ENC_GUESS);
    if (name == nullptr || !IsTopLevelKml(name))
      continue;
    KmzDocument result;
    result.entry = name;
    const std::unique_ptr<zip_file_t, EntryCloser> entry(
        zip_fopen_index(archive.get(), entryIndex, 0));
    if (!entry)
      return Failed("cannot read " + result.entry +
                    " in the archive: " + zip_strerror(archive.get()));
    char chunk[65536];
    while (true) {
      const zip_int64_t read = zip_fread(entry.get(), chunk, sizeof chunk);
      if (read < 0)
        return Failed("cannot read " + result.entry +
                      " in the archive: " + zip_file_strerror(entry.get()));
      if (read == 0)
        break;
      // Checks the inflated size before appending, whatever size the archive states: exactly 2^31
      // bytes pass, one more fails.
      if (result.text.size() + static_cast<std::uint64_t>(read) > kMaxDocumentBytes)
        return Failed(result.entry + " in the archive is larger than 2 GiB");
      result.text.append(chunk, static_cast<std::size_t>(read));
    }
    result.ok = true;
    return result;
  }
  return Failed("the zip archive holds no .kml file at its top level");
}
