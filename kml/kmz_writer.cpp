#include <memory>

#include <zip.h>

#include "kml/kmz_writer.h"

namespace {

constexpr const char* kDocumentEntry = "doc.kml";

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceCloser {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct ErrorCloser {
  void operator()(zip_error_t* error) const { zip_error_fini(error); }
};

bool Fail(std::string& why, const char* what, const char* reason) {
  why = std::string("cannot ") + what + " the zip archive: " + reason;
  return false;
}

// Hands the archive held in `source` to `out`.
bool CopySource(zip_source_t* source, std::FILE* out, std::string& why) {
  if (zip_source_open(source) != 0)
    return Fail(why, "read", zip_error_strerror(zip_source_error(source)));
  char chunk[65536];
  zip_int64_t read = 0;
  while ((read = zip_source_read(source, chunk, sizeof chunk)) > 0)
    std::fwrite(chunk, 1, static_cast<std::size_t>(read), out);
  const bool ok = read == 0;
  if (!ok)
    Fail(why, "read", zip_error_strerror(zip_source_error(source)));
  zip_source_close(source);
  return ok;
}

}  // namespace

// The archive is made in memory (libzip writes its central directory after
// the entries, going back to complete their headers) and then written to the
// stream in one go, so that the stream need not be seekable.
bool WriteKmzArchive(std::FILE* out, std::string_view kml, std::string& why) {
  zip_error_t error;
  zip_error_init(&error);
  const std::unique_ptr<zip_error_t, ErrorCloser> errorGuard(&error);

  const std::unique_ptr<zip_source_t, SourceCloser> target(
      zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!target)
    return Fail(why, "make", zip_error_strerror(&error));
  std::unique_ptr<zip_t, ArchiveCloser> archive(
      zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
  if (!archive)
    return Fail(why, "make", zip_error_strerror(&error));
  zip_source_keep(target.get());  // held here and by the archive

  zip_source_t* entry = zip_source_buffer(archive.get(), kml.data(), kml.size(), 0);
  if (entry == nullptr)
    return Fail(why, "make", zip_strerror(archive.get()));
  const zip_int64_t index = zip_file_add(archive.get(), kDocumentEntry, entry, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(entry);
    return Fail(why, "make", zip_strerror(archive.get()));
  }
  if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                               0) != 0)
    return Fail(why, "make", zip_strerror(archive.get()));
  if (zip_close(archive.get()) != 0)
    return Fail(why, "make", zip_strerror(archive.get()));
  static_cast<void>(archive.release());  // closed
  return CopySource(target.get(), out, why);
}
