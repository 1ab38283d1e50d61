#include "files/write_output_file.h"

#include <cerrno>
#include <cstring>

#include "files/output_file.h"
#include "files/standard_streams.h"

namespace {

bool WriteStandardOutput(const NamedFile& file, const std::function<bool(std::FILE*)>& write,
                         bool binary) {
  std::fflush(stdout);
  if (binary)
    UseBinaryMode(stdout);
  if (!write(stdout))
    return false;
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "igoconv: cannot write %s: %s\n", file.name.c_str(),
                 std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  return true;
}

}  // namespace

bool WriteOutputFile(const NamedFile& file, const std::function<bool(std::FILE*)>& write,
                     bool binary) {
  if (file.IsStandardStream())
    return WriteStandardOutput(file, write, binary);
  OutputFile output(file.path, binary);
  if (!output.Open()) {
    std::fprintf(stderr, "igoconv: %s\n", output.error().c_str());
    return false;
  }
  if (!write(output.stream()))
    return false;
  if (!output.Commit()) {
    std::fprintf(stderr, "igoconv: %s\n", output.error().c_str());
    return false;
  }
  return true;
}
