// Builds a group and a POI with arbitrary fields and texts, packs each into
// a buffer holding arbitrary bytes, and reads the blob back: the record must
// come back whole, equal field by field, with its texts as a record stores
// them (up to the first zero unit, at most 254 units) and the group's header
// byte 2.
// Run: record_roundtrip_fuzz tests/fuzz/corpus/record_roundtrip

#include <fuzzer/FuzzedDataProvider.h>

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

std::optional<std::u16string> Text(FuzzedDataProvider& input) {
  if (!input.ConsumeBool())
    return std::nullopt;
  std::u16string text(input.ConsumeIntegralInRange<std::size_t>(0, 300), u'\0');
  for (char16_t& unit : text) unit = input.ConsumeIntegral<char16_t>();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);

  PoiGroup group;
  group.randomValue = input.ConsumeIntegral<std::uint32_t>();
  group.headByte = input.ConsumeIntegral<std::uint8_t>();
  group.attrByte = input.ConsumeIntegral<std::uint8_t>();
  group.flags = input.ConsumeIntegral<std::uint32_t>();
  group.attr1 = input.ConsumeIntegral<std::uint32_t>();
  group.rowId = input.ConsumeIntegral<std::int32_t>();
  group.attr2 = input.ConsumeIntegral<std::uint32_t>();
  group.columnF2 = input.ConsumeIntegral<std::uint32_t>();
  group.attr3 = input.ConsumeIntegral<std::uint32_t>();
  group.attr4 = input.ConsumeIntegral<std::uint16_t>();
  group.name = Text(input);

  PoiLabel label;
  label.headByte = input.ConsumeIntegral<std::uint8_t>();
  label.attrByte = input.ConsumeIntegral<std::uint8_t>();
  label.randomValue = input.ConsumeIntegral<std::uint32_t>();
  label.columnF2 = input.ConsumeIntegral<std::uint32_t>();
  label.attr1 = input.ConsumeIntegral<std::uint32_t>();
  label.rowId = input.ConsumeIntegral<std::int32_t>();
  label.groupIndex = input.ConsumeIntegral<std::int32_t>();
  label.flags = input.ConsumeIntegral<std::uint32_t>();
  label.longitude = input.ConsumeIntegral<std::int32_t>();
  label.latitude = input.ConsumeIntegral<std::int32_t>();
  label.attr2 = input.ConsumeIntegral<std::uint32_t>();
  label.attr3 = input.ConsumeIntegral<std::uint32_t>();
  label.name = Text(input);
  label.description = Text(input);

  PoiGroup expectedGroup = group;
  expectedGroup.headByte = 2;  // the slot always holds 2
  expectedGroup.name = AsStored(group.name);
  Check(Repack(group, input.ConsumeIntegral<std::uint8_t>()) == expectedGroup);

  PoiLabel expectedLabel = label;
  expectedLabel.name = AsStored(label.name);
  expectedLabel.description = AsStored(label.description);
  Check(Repack(label, input.ConsumeIntegral<std::uint8_t>()) == expectedLabel);
  return 0;
}
