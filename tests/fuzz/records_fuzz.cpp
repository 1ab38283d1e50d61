// Feeds arbitrary bytes to the record readers of both record types, packs
// what they read and reads that back: the packed blob must start with its
// own length, a multiple of 4, and hold the same fields (texts as stored).
// Run: records_fuzz tests/fuzz/corpus/records

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "codec/poi_group.h"
#include "codec/poi_label.h"
#include "codec/record_string.h"
#include "record_checks.h"

namespace {

using fuzzcheck::AsStored;
using fuzzcheck::Check;
using fuzzcheck::Repack;

void CheckGroup(const PoiGroup& read) {
  PoiGroup expected = read;
  expected.headByte = PoiGroup::kStoredHeadByte;
  expected.name = AsStored(read.name);
  Check(Repack(read) == expected);
}

void CheckLabel(const PoiLabel& read) {
  PoiLabel expected = read;
  expected.name = AsStored(read.name);
  expected.description = AsStored(read.description);
  Check(Repack(read) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A block of exactly the input's size, so that any read beyond it is seen.
  auto blob = std::make_unique<std::uint8_t[]>(size);
  std::copy_n(data, size, blob.get());
  const auto length = static_cast<std::uint32_t>(size);

  PoiGroup group;
  group.ReadData(blob.get(), length);
  CheckGroup(group);

  PoiLabel label;
  label.ReadData(blob.get(), length);
  CheckLabel(label);
  return 0;
}
