/*
 * Collects POIs and gives their texts back as UTF-8, or whole POIs as new records. A text either
 * points at UTF-8 bytes held elsewhere, which must outlive its use here, or, when it was cut,
 * names a stretch of the shared UTF-16 block cutTexts_. The Add overloads differ in where the
 * microdegree position comes from, and all end in the one that stores the POI.
 */
#include "convert/kml_pois.h"

#include "codec/random_value.h"
#include "convert/fixed_point.h"

#include "text/utf.h"

KmlPois::Text KmlPois::Cut(std::u16string_view stored) {
  // `cut` is the offset plus one, so that 0 can mean a text that was not cut: the first cut text
  // gets 1, and if it has 10 units the next gets 11.
  const Text text{nullptr, static_cast<std::uint32_t>(stored.size()),
                  static_cast<std::uint32_t>(cutTexts_.size() + 1)};
  cutTexts_ += stored;
  return text;
}

void KmlPois::Add(std::int32_t groupIndex, const Text& name, const Text& description,
                  std::int32_t longitude, std::int32_t latitude) {
  Add(groupIndex, name, description, longitude, latitude,
      MicroPosition::Of(FixedToMicrodegrees(longitude), FixedToMicrodegrees(latitude)));
}

void KmlPois::Add(std::int32_t groupIndex, const Text& name, const Text& description,
                  const KmlCoordinates& position) {
  // With `decimal` set, the microdegrees that came with the position are kept; otherwise they are
  // computed back from the fixed-point values.
  if (position.decimal)
    Add(groupIndex, name, description, position.fixedLongitude, position.fixedLatitude,
        MicroPosition::Of(position.microLongitude, position.microLatitude));
  else
    Add(groupIndex, name, description, position.fixedLongitude, position.fixedLatitude);
}

void KmlPois::Add(std::int32_t groupIndex, const Text& name, const Text& description,
                  std::int32_t longitude, std::int32_t latitude, const MicroPosition& written) {
  // The random value is drawn once, here, so that filling a label from the same POI again gives
  // the same value.
  pois_.push_back({groupIndex, DrawRandomValue(), longitude, latitude, written, name, description});
}

void KmlPois::Utf8(const Text& text, std::string& out) const {
  if (text.cut != 0)
    out = Utf16ToUtf8(std::u16string_view(cutTexts_).substr(text.cut - 1, text.size));
  else
    out.assign(text.utf8 == nullptr ? "" : text.utf8, text.size);
}

void KmlPois::Utf8Texts(std::int32_t index, std::string& name, std::string& description) const {
  const Poi& poi = At(index);
  Utf8(poi.name, name);
  Utf8(poi.description, description);
}

std::u16string KmlPois::Utf16(const Text& text) const {
  if (text.cut != 0)
    return cutTexts_.substr(text.cut - 1, text.size);
  return Utf8ToUtf16(std::string_view(text.utf8 == nullptr ? "" : text.utf8, text.size));
}

void KmlPois::Fill(std::int32_t index, PoiLabel& label) const {
  const Poi& poi = pois_[static_cast<std::size_t>(index)];
  std::optional<std::u16string> name;
  // Utf16 turns a missing text into an empty string, so a missing name is detected first and
  // passed on as absent; a missing description does become empty.
  if (poi.name.utf8 != nullptr || poi.name.cut != 0)
    name = Utf16(poi.name);
  label.InitNew(poi.randomValue, poi.groupIndex, std::move(name), Utf16(poi.description),
                poi.longitude, poi.latitude);
}
