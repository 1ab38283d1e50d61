/*
 * Puts together the wording of import failures and sends it through the message channel. The
 * failing cases also hand back kFailed, so a caller can report and give up in a single return
 * statement; stray text is only a warning and yields no status.
 */
#include "pois/import_messages.h"

#include <string>

#include "text/file_messages.h"

// The notice brings its own line break, while the texts given to Error and Warning here end
// without one.
ImportStatus SayParserError(Messages& messages, std::string_view error, std::string_view line) {
  messages.Notice("Parser error: " + std::string(error) + "\n");
  messages.Error(line);
  return ImportStatus::kFailed;
}

ImportStatus SayChangedWhileRead(Messages& messages, std::string_view file) {
  messages.Error(std::string(file) + " changed while it was read; the database is left as it was");
  return ImportStatus::kFailed;
}

ImportStatus SayCannotRead(Messages& messages, std::string_view file, std::string_view why) {
  messages.Error(CannotRead(file, why));
  return ImportStatus::kFailed;
}

ImportStatus SayRefused(Messages& messages, std::string_view what, std::string_view why) {
  messages.Error(std::string(what) + ": " + std::string(why));
  return ImportStatus::kFailed;
}

void WarnStrayText(Messages& messages, std::string_view where) {
  messages.Warning(std::string(where) + ": text after the end of the root element, ignored");
}
