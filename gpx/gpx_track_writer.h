#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// GPX 1.0 as mode t writes it: the prologue, one track per recorded track,
// and the end of the document. A track's segment ends where the recording
// skips more than 2 seconds.
void WriteGpxTrackPrologue(std::FILE* out);
// One track from the DATA of its row: a sequence of track points.
void WriteGpxTrack(std::FILE* out, const std::uint8_t* data, std::size_t size);
void WriteGpxTrackEnd(std::FILE* out);

// The time of a track point as mode t writes it ("2026-05-01T10:00:00Z",
// UTC); empty for a time before 1970, which mode t leaves out.
std::string TrackPointTime(std::int32_t time);
