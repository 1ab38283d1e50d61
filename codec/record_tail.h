#pragma once

#include <cstdint>

#include "codec/bit_writer.h"

// Ends a record packed by `writer` into the caller's buffer: stores the
// record length, RoundUp4 of the packed bytes, little-endian in the first
// four bytes and returns it. Returns 0 (and stores nothing) when the record
// did not fit: the writer overflowed, or the padded length exceeds the buffer.
std::int32_t FinishRecord(const BitWriter& writer, std::uint8_t* buffer, std::uint32_t capacity);
