/*
 * Runs a caller's callback on one of three streams: standard output, a FIFO or device opened
 * directly, or an OutputFile. ResolveOutputTarget chooses between the last two or refuses before
 * the callback runs. Only the OutputFile path has a separate commit, reached when the callback
 * returns true.
 */
#include "files/write_output_file.h"

#include <cerrno>
#include <cstring>

#include "files/output_file.h"
#include "files/output_target.h"
#include "files/standard_streams.h"
#include "text/file_messages.h"

namespace {

bool WriteStandardOutput(const NamedFile& file, const std::function<bool(std::FILE*)>& write,
                         Messages& messages, bool binary) {
  // Text already buffered goes out before the mode changes, so it keeps its own line ends.
  std::fflush(stdout);
  if (binary)
    UseBinaryMode(stdout);
  if (!write(stdout))
    return false;
  // ferror can report an earlier failure without setting errno; clearing it first makes that case
  // read as EIO, not as a stale reason.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    messages.Error(CannotWrite(file.name, std::strerror(errno != 0 ? errno : EIO)));
    return false;
  }
  return true;
}

// A FIFO or a device: written as it goes, like standard output.
bool WriteDirectly(const NamedFile& file, const std::string& path,
                   const std::function<bool(std::FILE*)>& write, Messages& messages, bool binary) {
  std::FILE* stream = std::fopen(path.c_str(), binary ? "wb" : "w");
  if (stream == nullptr) {
    messages.Error(CannotOpen(file.name, std::strerror(errno)));
    return false;
  }
  const bool written = write(stream);
  errno = 0;
  const bool flushed = std::fflush(stream) == 0 && std::ferror(stream) == 0;
  // Saved before fclose, which may change errno.
  const int error = errno != 0 ? errno : EIO;
  const bool closed = std::fclose(stream) == 0;
  // Checked only after fclose, so the stream is closed on this path too.
  if (!written)
    return false;
  if (!flushed || !closed) {
    // When the flush succeeded and only the close failed, error holds nothing about the close, so
    // EIO is shown.
    messages.Error(CannotWrite(file.name, std::strerror(flushed ? EIO : error)));
    return false;
  }
  return true;
}

}  // namespace

bool WriteOutputFile(const NamedFile& file, const std::function<bool(std::FILE*)>& write,
                     Messages& messages, bool binary) {
  if (file.IsStandardStream())
    return WriteStandardOutput(file, write, messages, binary);
  const OutputTarget target = ResolveOutputTarget(file.path);
  switch (target.kind) {
    case OutputTarget::Kind::kFailed:
      messages.Error(CannotWrite(file.name, target.why));
      return false;
    case OutputTarget::Kind::kReadOnly:
      messages.Error(file.name + " is read-only: it is left as it was");
      return false;
    case OutputTarget::Kind::kDirect:
      return WriteDirectly(file, target.path, write, messages, binary);
    case OutputTarget::Kind::kReplace:
      break;
  }
  OutputFile output(target.path, binary);
  if (!output.Open()) {
    messages.Error(output.error());
    return false;
  }
  // Returning before Commit leaves the previous file in place.
  if (!write(output.stream()))
    return false;
  if (!output.Commit()) {
    messages.Error(output.error());
    return false;
  }
  return true;
}
