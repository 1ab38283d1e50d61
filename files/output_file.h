#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "files/temporary_file.h"

// A file written safely: the text goes to a temporary file beside the target
// (see temporary_file.h), which replaces the target only after every write
// and the sync succeeded. Until then, and whenever anything fails, a previous
// target stays as it was and no partial file is left behind.
class OutputFile {
 public:
  // With `binary` the bytes are written as they are, else as text.
  explicit OutputFile(std::string path, bool binary = false);
  ~OutputFile();  // removes the temporary file unless Commit succeeded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file; false (with error()) when it cannot be made.
  bool Open();
  std::FILE* stream() const { return stream_.get(); }

  // Flushes, syncs, closes and renames over the target; false (with error())
  // on any failure, after which the temporary file is gone.
  bool Commit();

  // What failed, naming the file and the reason.
  const std::string& error() const { return error_; }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  void Fail(const std::string& what, int errorNumber);
  void Discard();

  std::string path_;
  bool binary_ = false;
  TemporaryFile temporary_;
  std::unique_ptr<std::FILE, Closer> stream_;
  std::string error_;
};
