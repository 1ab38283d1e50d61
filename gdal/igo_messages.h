#pragma once

#include <string_view>

#include <cpl_error.h>

#include "text/messages.h"

// The driver's channel for what the library's code tells: inside a GDAL host
// (QGIS, ogr2ogr) a warning is a GDAL warning and an error a GDAL error,
// handled as the host handles GDAL's own; progress, the program's own texts
// and counts are debug messages (shown with CPL_DEBUG=IGO). Nothing is
// written to the host's standard output or error here.
class IgoMessages final : public Messages {
 public:
  // `failure` is the class of the GDAL errors raised (an open that fails
  // says CPLE_OpenFailed).
  explicit IgoMessages(CPLErrorNum failure = CPLE_AppDefined) : failure_(failure) {}
  void Say(MessageKind kind, std::string_view text) override;

 private:
  CPLErrorNum failure_;
};
