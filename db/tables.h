#pragma once

// The tables that the conversions use; all share the common row layout
// (ID, F1, F2, HDR, DATA).
inline constexpr const char* kGroupTable = "WPOIGLOUP_V1";
inline constexpr const char* kLabelTable = "WPOILABEL_V1";
inline constexpr const char* kTrackTable = "TRACKS_V1";
