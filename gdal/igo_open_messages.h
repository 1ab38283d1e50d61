#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/messages.h"

// What opening igo.db says, kept until the driver knows whether the file is
// igo.db at all: a file that is not (another SQLite database, any other
// file) is left to GDAL's other drivers without a word; for igo.db that
// cannot be opened (a lock held elsewhere, update mode on a read-only file)
// the errors are raised as GDAL errors.
class IgoOpenMessages final : public Messages {
 public:
  void Say(MessageKind kind, std::string_view text) override;
  // Raises each error kept as a GDAL error (CPLE_OpenFailed).
  void RaiseErrors() const;

 private:
  std::vector<std::string> errors_;
};
