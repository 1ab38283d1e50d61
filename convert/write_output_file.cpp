/*
 * Runs an export's writer between opening and committing an OutputFile; the commit is reached only
 * when the writer returns true.
 */
#include "convert/write_output_file.h"

#include "convert/output_file.h"

bool WriteOutputFile(const std::string& path, const std::function<bool(std::FILE*)>& write) {
  OutputFile file(path);
  if (!file.Open()) {
    std::fprintf(stderr, "igoconv: %s\n", file.error().c_str());
    return false;
  }
  if (!write(file.stream()))
    return false;
  if (!file.Commit()) {
    std::fprintf(stderr, "igoconv: %s\n", file.error().c_str());
    return false;
  }
  return true;
}
