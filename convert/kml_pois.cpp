#include "convert/kml_pois.h"

#include "codec/random_value.h"

#include "text/utf.h"

KmlPois::Text KmlPois::Keep(std::string_view utf8) {
  const Text text{texts_.size(), static_cast<std::uint32_t>(utf8.size()), false};
  texts_ += utf8;
  return text;
}

void KmlPois::Clear() {
  pois_.clear();
  pois_.shrink_to_fit();
  texts_.clear();
  texts_.shrink_to_fit();
  cutTexts_.clear();
  cutTexts_.shrink_to_fit();
}

KmlPois::Text KmlPois::Cut(std::u16string_view stored) {
  const Text text{cutTexts_.size(), static_cast<std::uint32_t>(stored.size()), true};
  cutTexts_ += stored;
  return text;
}

void KmlPois::Add(std::int32_t groupIndex, const Text& name, const Text& description,
                  std::int32_t longitude, std::int32_t latitude) {
  pois_.push_back({groupIndex, DrawRandomValue(), longitude, latitude, name, description});
}

std::u16string KmlPois::Utf16(const Text& text) const {
  if (text.at == kNone)
    return {};
  if (text.cut)
    return cutTexts_.substr(text.at, text.size);
  return Utf8ToUtf16(std::string_view(texts_).substr(text.at, text.size));
}

void KmlPois::Fill(std::int32_t index, PoiLabel& label) const {
  const Poi& poi = pois_[static_cast<std::size_t>(index)];
  std::optional<std::u16string> name;
  if (poi.name.at != kNone)
    name = Utf16(poi.name);
  label.InitNew(poi.randomValue, poi.groupIndex, std::move(name), Utf16(poi.description),
                poi.longitude, poi.latitude);
}
