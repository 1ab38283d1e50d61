/*
 * Decides from a file's first bytes whether it must be converted to UTF-8, and has ConvertToUtf8
 * do the work. A byte-order mark decides before any declaration; without one, the declared name is
 * read, compared in capitals and checked before it is used. TakenAsUtf8 gives the same decision
 * from the beginning of a file, so the two must change together.
 */
#include "xml/xml_encoding.h"

#include "xml/encoding_conversion.h"
#include "xml/xml_chars.h"

std::string UpperEncodingName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string DeclaredXmlEncoding(std::string_view bytes) {
  // The white space at index 5 keeps "<?xml-stylesheet" from passing as a declaration; the size
  // test must come before that index is read.
  if (!bytes.starts_with("<?xml") || bytes.size() < 6 || !IsXmlSpace(bytes[5]))
    return {};
  const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos)
    return {};
  at += 8;
  while (at < declaration.size() && IsXmlSpace(declaration[at])) ++at;
  if (at == declaration.size() || declaration[at] != '=')
    return {};
  ++at;
  while (at < declaration.size() && IsXmlSpace(declaration[at])) ++at;
  if (at == declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
    return {};
  const char quote = declaration[at++];
  const std::size_t close = declaration.find(quote, at);
  if (close == std::string_view::npos)
    return {};
  return std::string(declaration.substr(at, close - at));
}

XmlEncoding ConvertXmlToUtf8(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE"))
    return ConvertToUtf8(bytes.substr(2), "UTF-16LE", "UTF-16LE");
  if (bytes.starts_with("\xFE\xFF"))
    return ConvertToUtf8(bytes.substr(2), "UTF-16BE", "UTF-16BE");
  XmlEncoding result;
  // The name stays empty here, even when a declaration behind the mark names another encoding.
  if (bytes.starts_with("\xEF\xBB\xBF"))
    return result;
  result.name = DeclaredXmlEncoding(bytes);
  const std::string upper = UpperEncodingName(result.name);
  if (upper.empty() || upper == "UTF-8" || upper == "UTF8")
    return result;
  // The declaration was just read byte by byte, so a name for wider characters contradicts the
  // bytes themselves.
  if (upper.starts_with("UTF-16") || upper.starts_with("UTF-32") || upper.starts_with("UCS")) {
    result.status = XmlEncoding::Status::kInvalid;
    result.why = "it declares the encoding \"" + result.name +
                 "\" but is written with one byte per character and has no byte-order mark";
    return result;
  }
  // "ISO-8859-1" passes, while a name with a space or a slash ends as kUnknown and does not reach
  // ConvertToUtf8.
  for (char c : upper) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
          c == ':')) {
      result.status = XmlEncoding::Status::kUnknown;
      result.why = "the encoding \"" + result.name + "\" is not known";
      return result;
    }
  }
  return ConvertToUtf8(bytes, result.name, result.name.c_str());
}

bool TakenAsUtf8(std::string_view head) {
  if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF"))
    return false;
  if (head.starts_with("\xEF\xBB\xBF"))
    return true;
  if (head.starts_with("<?xml") && head.find("?>") == std::string_view::npos)
    return false;
  const std::string upper = UpperEncodingName(DeclaredXmlEncoding(head));
  return upper.empty() || upper == "UTF-8" || upper == "UTF8";
}
