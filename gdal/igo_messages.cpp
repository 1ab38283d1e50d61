#include "gdal/igo_messages.h"

#include <string>

#include <cpl_error.h>

void IgoMessages::Say(MessageKind kind, std::string_view text) {
  // A line of progress ends in its line end; GDAL's messages do not.
  if (text.ends_with('\n'))
    text.remove_suffix(1);
  const std::string line(text);
  switch (kind) {
    case MessageKind::kWarning:
      CPLError(CE_Warning, CPLE_AppDefined, "%s", line.c_str());
      return;
    case MessageKind::kError:
      CPLError(CE_Failure, failure_, "%s", line.c_str());
      return;
    case MessageKind::kProgress:
    case MessageKind::kNotice:
    case MessageKind::kCounts:
      CPLDebug("IGO", "%s", line.c_str());
      return;
  }
}
