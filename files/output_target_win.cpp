#include "files/output_target.h"

#include <windows.h>

#include "text/wide_text_win.h"

// Windows: no FIFOs and, for an output, no links to follow; a file with the
// read-only attribute is refused.
OutputTarget ResolveOutputTarget(const std::string& path) {
  OutputTarget target;
  target.path = path;
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    target.kind = OutputTarget::Kind::kReadOnly;
  return target;
}
