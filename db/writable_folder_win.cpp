#include "db/writable_folder.h"

#include <windows.h>

#include "text/wide_text_win.h"

// Windows: the read-only attribute of a folder does not keep files out of
// it, and access rights are the file system's to check when SQLite makes
// the journal; only a folder that is not there (or no folder) fails here.
bool IsWritableFolder(const std::string& folder) {
  const DWORD attributes = GetFileAttributesW(Wide(folder).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
