/*
 * Keeps error texts in order of arrival and drops other messages; raising them does not empty the
 * list.
 */
#include "gdal/igo_open_messages.h"

#include <cpl_error.h>

void IgoOpenMessages::Say(MessageKind kind, std::string_view text) {
  if (kind == MessageKind::kError)
    errors_.emplace_back(text);
}

void IgoOpenMessages::RaiseErrors() const {
  for (const std::string& error : errors_)
    CPLError(CE_Failure, CPLE_OpenFailed, "%s", error.c_str());
}
