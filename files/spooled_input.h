#pragma once

#include <cstdint>
#include <string>

// Standard input copied, as it is read, to a temporary file that an import
// then reads like any other file (twice where it must), so that it costs
// what a file of the same size costs and not its size in memory. The file
// goes with the object; where the system allows, it has no name at all.
// Where standard input is a regular file read from its start (`< file`),
// and the system lets it be opened again by a name, it is not copied: the
// import reads that file.
class SpooledInput {
 public:
  enum class Status {
    kOk,
    kCannotRead,  // reading standard input or writing the file failed: why()
    kTooLarge,    // more than the limit came; reading stopped there
  };

  SpooledInput() = default;
  ~SpooledInput();
  SpooledInput(const SpooledInput&) = delete;
  SpooledInput& operator=(const SpooledInput&) = delete;

  // Copies standard input to its end, bytes as they are, and stops as soon
  // as more than `limit` bytes have come (a file read in place: when it is
  // larger than `limit`).
  Status Spool(std::uint64_t limit);
  // After kOk: the name under which the copy, or the file, is opened
  // (UTF-8).
  const std::string& path() const { return path_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_;
  std::string why_;
  int descriptor_ = -1;  // POSIX: the unnamed file, open until the end
  // Windows: the file has a name, removed at the end.
  [[maybe_unused]] bool named_ = false;
};

// The largest document a reader takes: 4 GiB less one byte, or the smaller
// number of bytes the test suite sets in the environment variable
// IGOCONV_TEST_DOCUMENT_LIMIT, so that a test reaches it without writing
// gigabytes (the limit of standard input's copy).
std::uint64_t DocumentLimit();
