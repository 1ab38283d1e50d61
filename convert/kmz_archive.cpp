#include "convert/kmz_archive.h"

#include <cstdint>
#include <memory>

#include <zip.h>

namespace {

// A document larger than this is refused rather than inflated.
constexpr std::uint64_t kMaxDocumentBytes = std::uint64_t{1} << 31;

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
  return bytes.starts_with(std::string_view("PK\x03\x04", 4));
}

struct KmzEntryReader::Handles {
  std::unique_ptr<zip_t, ArchiveCloser> archive;
  std::unique_ptr<zip_file_t, EntryCloser> entry;  // closed before the archive
};

KmzEntryReader::KmzEntryReader() : handles_(std::make_unique<Handles>()) {}

KmzEntryReader::~KmzEntryReader() = default;

bool KmzEntryReader::Open(std::string_view bytes, std::string& why) {
  zip_error_t error;
  zip_error_init(&error);
  const std::unique_ptr<zip_error_t, ErrorCloser> errorGuard(&error);

  std::unique_ptr<zip_source_t, SourceCloser> source(
      zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error));
  if (!source) {
    why = std::string("cannot read the archive: ") + zip_error_strerror(&error);
    return false;
  }
  handles_->archive.reset(zip_open_from_source(source.get(), ZIP_RDONLY, &error));
  if (!handles_->archive) {
    why = std::string("a damaged zip archive: ") + zip_error_strerror(&error);
    return false;
  }
  static_cast<void>(source.release());  // the archive owns it now

  zip_t* const archive = handles_->archive.get();
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    const auto entryIndex = static_cast<zip_uint64_t>(index);
    const char* name = zip_get_name(archive, entryIndex, ZIP_FL_ENC_GUESS);
    if (name == nullptr || !IsTopLevelKml(name))
      continue;
    entry_ = name;
    handles_->entry.reset(zip_fopen_index(archive, entryIndex, 0));
    if (!handles_->entry) {
      why = "cannot read " + entry_ + " in the archive: " + zip_strerror(archive);
      return false;
    }
    return true;
  }
  why = "the zip archive holds no .kml file at its top level";
  return false;
}

std::ptrdiff_t KmzEntryReader::Read(std::span<char> out, std::string& why) {
  const zip_int64_t read = zip_fread(handles_->entry.get(), out.data(), out.size());
  if (read < 0) {
    why = "cannot read " + entry_ + " in the archive: " + zip_file_strerror(handles_->entry.get());
    return -1;
  }
  read_ += static_cast<std::uint64_t>(read);
  if (read_ > kMaxDocumentBytes) {
    why = entry_ + " in the archive is larger than 2 GiB";
    return -1;
  }
  return static_cast<std::ptrdiff_t>(read);
}

KmzDocument ReadKmzDocument(std::string_view bytes) {
  KmzEntryReader reader;
  std::string why;
  if (!reader.Open(bytes, why))
    return Failed(std::move(why));
  KmzDocument result;
  result.entry = reader.entry();
  char chunk[65536];
  while (true) {
    const std::ptrdiff_t read = reader.Read(chunk, why);
    if (read < 0)
      return Failed(std::move(why));
    if (read == 0)
      break;
    result.text.append(chunk, static_cast<std::size_t>(read));
  }
  result.ok = true;
  return result;
}
