/*
 * Follows the symbolic links at an output's name one by one, then chooses by the type and
 * permissions of what it reaches how that is written. Each step replaces target.path, so a result
 * other than kFailed names the end of the chain, not the link.
 */
#include "files/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr int kMostLinks = 40;  // as the system follows them

// Keeps the slash, so that a link's text can follow it: "out/a.kml" linking to "b.kml" gives
// "out/b.kml".
std::string DirectoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

OutputTarget ResolveOutputTarget(const std::string& path) {
  OutputTarget target;
  target.path = path;
  struct stat status {};
  for (int links = 0;; ++links) {
    if (::lstat(target.path.c_str(), &status) != 0) {
      // Nothing there (also at the end of a dangling link): it is made.
      return target;
    }
    if (!S_ISLNK(status.st_mode))
      break;
    if (links == kMostLinks) {
      target.kind = OutputTarget::Kind::kFailed;
      target.why = std::strerror(ELOOP);
      return target;
    }
    std::vector<char> buffer(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) +
                             1);
    const ssize_t size = ::readlink(target.path.c_str(), buffer.data(), buffer.size());
    // The buffer has one byte to spare, so a full one means the link's text may be cut off.
    if (size < 0 || static_cast<std::size_t>(size) >= buffer.size()) {
      target.kind = OutputTarget::Kind::kFailed;
      target.why = std::strerror(size < 0 ? errno : ENAMETOOLONG);
      return target;
    }
    std::string link(buffer.data(), static_cast<std::size_t>(size));
    // A relative link is relative to the folder of the link.
    target.path = link.starts_with('/') ? link : DirectoryPart(target.path) + link;
  }
  // The administrator passes access() even without write bits, hence the separate test of the
  // bits. An access() error other than EACCES, such as a read-only mount's, leaves kReplace.
  if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
    target.kind = OutputTarget::Kind::kDirect;
  } else if (S_ISREG(status.st_mode) &&
             ((status.st_mode & 0222) == 0 ||
              (::access(target.path.c_str(), W_OK) != 0 && errno == EACCES))) {
    target.kind = OutputTarget::Kind::kReadOnly;
  }
  return target;
}
