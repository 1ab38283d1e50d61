#include "db/writable_folder.h"

#include <unistd.h>

bool IsWritableFolder(const std::string& folder) {
  // A read-only mount says so too (EROFS).
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}
