/*
 * Gathers the POIs of a document in append-only blocks and turns them into records on demand. A
 * caller first copies each text in with Keep or Cut, then passes the resulting Text to Add; the
 * Text holds an offset, not a pointer, so it stays valid when its block grows and moves. Reading
 * goes the other way, from a POI's Text back into the block that its cut flag selects.
 */
#include "pois/import_pois.h"

#include <algorithm>

#include "codec/fixed_point.h"
#include "codec/random_value.h"

#include "text/utf.h"

// The offset is taken before the append: with 10 bytes held, a text of 5 bytes gets at 10 and size
// 5. An empty text gets an offset too, which keeps it distinct from kNone.
DocumentPois::Text DocumentPois::Keep(std::string_view utf8) {
  const Text text{texts_.size(), static_cast<std::uint32_t>(utf8.size()), false};
  texts_ += utf8;
  return text;
}

void DocumentPois::Clear() {
  pois_.clear();
  pois_.shrink_to_fit();
  texts_.clear();
  texts_.shrink_to_fit();
  cutTexts_.clear();
  cutTexts_.shrink_to_fit();
  foldersWithoutPois_.clear();
  foldersWithoutPois_.shrink_to_fit();
}

// A mark without POIs and folders empties the text blocks as well, so a Text made before such a
// mark but not yet added must not be used afterwards.
void DocumentPois::Truncate(const Mark& mark) {
  if (mark.pois == 0 && mark.foldersWithoutPois == 0) {
    Clear();
    return;
  }
  // The minimum keeps resize from padding with blank entries when a container is already shorter
  // than the mark, as after Clear.
  pois_.resize(std::min(pois_.size(), mark.pois));
  texts_.resize(std::min(texts_.size(), mark.texts));
  cutTexts_.resize(std::min(cutTexts_.size(), mark.cutTexts));
  foldersWithoutPois_.resize(std::min(foldersWithoutPois_.size(), mark.foldersWithoutPois));
}

DocumentPois::Text DocumentPois::Cut(std::u16string_view stored) {
  const Text text{cutTexts_.size(), static_cast<std::uint32_t>(stored.size()), true};
  cutTexts_ += stored;
  return text;
}

void DocumentPois::Add(std::int32_t groupIndex, const Text& name, const Text& description,
                       std::int32_t longitude, std::int32_t latitude) {
  Add(groupIndex, name, description, longitude, latitude,
      MicroPosition::Of(FixedToMicrodegrees(longitude), FixedToMicrodegrees(latitude)));
}

void DocumentPois::Add(std::int32_t groupIndex, const Text& name, const Text& description,
                       const KmlCoordinates& position) {
  // Written positions can only be compared when they share a unit, so the exact setting comes
  // before the decimal form. Otherwise "-180,47.5" is compared as 180000000 and 47500000, while
  // its fixed-point longitude stays west. Numbers not in decimal form fall back to rounding the
  // fixed-point values.
  if (positionsExact_)
    Add(groupIndex, name, description, position.fixedLongitude, position.fixedLatitude,
        MicroPosition::OfUnits(position.fixedLongitude, position.fixedLatitude));
  else if (position.decimal)
    Add(groupIndex, name, description, position.fixedLongitude, position.fixedLatitude,
        MicroPosition::Of(position.microLongitude, position.microLatitude));
  else
    Add(groupIndex, name, description, position.fixedLongitude, position.fixedLatitude);
}

void DocumentPois::Add(std::int32_t groupIndex, const Text& name, const Text& description,
                       std::int32_t longitude, std::int32_t latitude,
                       const MicroPosition& written) {
  // The random value is drawn once and stored, so filling a label twice from the same POI gives
  // the same value.
  pois_.push_back({groupIndex, DrawRandomValue(), longitude, latitude, written, name, description});
}

void DocumentPois::Utf8(const Text& text, std::string& out) const {
  // kNone has to be tested first: as an offset it lies past the end of either block, and taking a
  // substring there would throw.
  if (text.at == kNone)
    out.clear();
  else if (text.cut)
    out = Utf16ToUtf8(std::u16string_view(cutTexts_).substr(text.at, text.size));
  else
    out.assign(texts_, text.at, text.size);
}

void DocumentPois::Utf8Texts(std::int32_t index, std::string& name,
                             std::string& description) const {
  const Poi& poi = At(index);
  Utf8(poi.name, name);
  Utf8(poi.description, description);
}

std::u16string DocumentPois::Utf16(const Text& text) const {
  if (text.at == kNone)
    return {};
  if (text.cut)
    return cutTexts_.substr(text.at, text.size);
  return Utf8ToUtf16(std::string_view(texts_).substr(text.at, text.size));
}

void DocumentPois::Fill(std::int32_t index, PoiLabel& label) const {
  const Poi& poi = pois_[static_cast<std::size_t>(index)];
  // An absent name stays an empty optional, distinct from a name of no characters; the description
  // has no such distinction.
  std::optional<std::u16string> name;
  if (poi.name.at != kNone)
    name = Utf16(poi.name);
  label.InitNew(poi.randomValue, poi.groupIndex, std::move(name), Utf16(poi.description),
                poi.longitude, poi.latitude);
}
