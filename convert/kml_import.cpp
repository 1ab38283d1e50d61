#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "convert/conversions.h"
#include "convert/kml_walk.h"
#include "convert/poi_store.h"
#include "text/xml_document.h"

namespace {

constexpr const char* kKmlFile = "igo.kml";

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

enum class ReadStatus { kOk, kCannotOpen, kCannotRead };

// The text of a file, read whole with one call; the bytes reach the parser
// unchanged.
struct FileText {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;

  std::string_view view() const { return {bytes.get(), size}; }
};

// After kCannotRead, `why` says what went wrong.
ReadStatus ReadWholeFile(const char* path, FileText& text, std::string& why) {
  const File file(std::fopen(path, "rb"));
  if (!file)
    return ReadStatus::kCannotOpen;
  struct stat status {};
  if (fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode)) {
    why = "not a regular file";
    return ReadStatus::kCannotRead;
  }
  long size = -1;
  if (std::fseek(file.get(), 0, SEEK_END) == 0)
    size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    why = std::strerror(errno);
    return ReadStatus::kCannotRead;
  }
  text.size = static_cast<std::size_t>(size);
  text.bytes.reset(new (std::nothrow) char[text.size + 1]);
  if (!text.bytes) {
    why = "not enough memory";
    return ReadStatus::kCannotRead;
  }
  if (std::fread(text.bytes.get(), 1, text.size, file.get()) != text.size) {
    why = std::ferror(file.get()) != 0 ? std::strerror(errno) : "the file became shorter";
    return ReadStatus::kCannotRead;
  }
  text.bytes[text.size] = '\0';
  return ReadStatus::kOk;
}

}  // namespace

int EncodeFromKml() {
  {
    FileText content;
    std::string why;
    switch (ReadWholeFile(kKmlFile, content, why)) {
      case ReadStatus::kOk:
        break;
      case ReadStatus::kCannotOpen:
        std::printf("Unable to open %s", kKmlFile);
        return 0;
      case ReadStatus::kCannotRead:
        std::fprintf(stderr, "igoconv: cannot read %s: %s\n", kKmlFile, why.c_str());
        return 0;
    }
    XmlDocument document;
    if (document.Parse(content.view()) == 0) {
      std::printf("Parser error: %s\n", document.error());
      return 0;
    }
    if (ImportKmlDocument(*document.root()) == 0)
      return 0;
  }  // the document and its text are no longer needed
  return ReplacePoiTables();
}
