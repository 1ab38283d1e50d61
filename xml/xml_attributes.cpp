#include "xml/xml_attributes.h"

#include "xml/xml_chars.h"
#include "xml/xml_references.h"

namespace {

std::string_view LocalPart(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

std::optional<std::string> XmlAttribute(const XmlNode& element, std::string_view localName) {
  const std::string_view name = element.name();
  const char* at = name.data() + name.size();
  // The parser found the '>' of the tag outside quotes: as long as the scan
  // below opens a quote exactly where the parser did, the closing quote and
  // that '>' follow, so the scan never leaves the tag.
  while (true) {
    while (IsXmlSpace(*at)) ++at;
    if (*at == '>' || *at == '/')
      return std::nullopt;
    const char* nameStart = at;
    while (!IsXmlSpace(*at) && *at != '=' && *at != '>' && *at != '/') {
      if (*at == '"' || *at == '\'')
        return std::nullopt;
      ++at;
    }
    const std::string_view attribute(nameStart, static_cast<std::size_t>(at - nameStart));
    while (IsXmlSpace(*at)) ++at;
    if (*at != '=')
      return std::nullopt;
    ++at;
    while (IsXmlSpace(*at)) ++at;
    const char quote = *at;
    if (quote != '"' && quote != '\'')
      return std::nullopt;
    const char* valueStart = ++at;
    while (*at != quote) ++at;
    const std::string_view raw(valueStart, static_cast<std::size_t>(at - valueStart));
    ++at;
    if (LocalPart(attribute) == localName) {
      std::string value(raw);
      value.resize(static_cast<std::size_t>(DecodeText(raw, value.data()) - value.data()));
      return value;
    }
  }
}
