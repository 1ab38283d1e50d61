#pragma once

#include <cstddef>
#include <cstdint>

// One recorded point of a track: 12 little-endian bytes in a TRACKS_V1 DATA
// blob, which holds these records back to back in recording order.
struct TrackPoint {
  std::int32_t time = 0;       // seconds since 1970-01-01 00:00:00 UTC
  std::int32_t longitude = 0;  // degrees * 2^23
  std::int32_t latitude = 0;   // degrees * 2^23

  static constexpr std::size_t kSize = 12;

  // Reads the point at `bytes` (kSize bytes).
  static TrackPoint Read(const std::uint8_t* bytes) {
    auto le32 = [bytes](std::size_t at) {
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[at]) |
                                       static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                                       static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                                       static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    return TrackPoint{le32(0), le32(4), le32(8)};
  }

  // A segment of a track ends where the recording skips more than this many
  // seconds.
  static constexpr std::int32_t kMaxStepSeconds = 2;

  // Whether the point recorded at `time` starts a new segment after the
  // point recorded at `previousTime`: the recording skipped more than
  // kMaxStepSeconds (counted modulo 2^32). A previous time of 0 stands for
  // the start of the track, and never splits.
  static bool StartsSegment(std::int32_t previousTime, std::int32_t time) {
    const auto step = static_cast<std::int32_t>(static_cast<std::uint32_t>(time) -
                                                static_cast<std::uint32_t>(previousTime));
    return previousTime != 0 && step > kMaxStepSeconds;
  }
};
