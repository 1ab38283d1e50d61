/*
 * Brings the bytes of an XML text to UTF-8 when they are in another encoding. A byte-order mark
 * decides first; without one the encoding named in the XML declaration counts, and iconv does the
 * conversion. For bytes taken as UTF-8 already, the result keeps its default status and no text is
 * filled in. Failures are told by the status and a message.
 */
#include "text/xml_encoding.h"

#include <cerrno>
#include <memory>
#include <type_traits>

#include <iconv.h>

namespace {

constexpr bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return out;
}

struct IconvCloser {
  void operator()(iconv_t handle) const { iconv_close(handle); }
};
using Iconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

XmlEncoding Convert(std::string_view bytes, std::string name, const char* from) {
  XmlEncoding result;
  result.name = std::move(name);
  const iconv_t handle = iconv_open("UTF-8", from);
  // iconv_open reports failure as -1, not as null, so this test must come before the unique_ptr,
  // which would try to close that value.
  if (handle == reinterpret_cast<iconv_t>(-1)) {
    result.status = XmlEncoding::Status::kUnknown;
    result.why = "the encoding \"" + result.name + "\" is not known";
    return result;
  }
  const Iconv converter(handle);
  std::string& out = result.text;
  // A first guess, 166 bytes for an input of 100; the loop doubles it when it proves too small.
  out.resize(bytes.size() + bytes.size() / 2 + 16);
  char* in = const_cast<char*>(bytes.data());  // iconv does not write through it
  std::size_t inLeft = bytes.size();
  std::size_t done = 0;
  while (inLeft > 0) {
    char* to = out.data() + done;
    std::size_t outLeft = out.size() - done;
    const std::size_t converted = iconv(converter.get(), &in, &inLeft, &to, &outLeft);
    // The fill level is kept as a count because a resize can move the buffer and leave `to`
    // dangling. iconv has advanced `in` and `inLeft` as well, so the next round goes on where this
    // one stopped.
    done = out.size() - outLeft;
    if (converted != static_cast<std::size_t>(-1))
      break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    const std::size_t offset = bytes.size() - inLeft;
    result.status = XmlEncoding::Status::kInvalid;
    result.why = errno == EINVAL ? "it ends inside a character of " + result.name
                                 : "the bytes at offset " + std::to_string(offset) +
                                       " are not a character of " + result.name;
    result.text.clear();
    return result;
  }
  out.resize(done);
  result.status = XmlEncoding::Status::kConverted;
  return result;
}

}  // namespace

std::string DeclaredXmlEncoding(std::string_view bytes) {
  // The white space after "<?xml" tells the declaration from a processing instruction such as
  // "<?xml-stylesheet".
  if (!bytes.starts_with("<?xml") || bytes.size() < 6 || !IsSpace(bytes[5]))
    return {};
  // Ends the search at "?>", so that the word "encoding" in the document's content is not taken
  // for the declaration's.
  const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos)
    return {};
  at += 8;
  while (at < declaration.size() && IsSpace(declaration[at])) ++at;
  if (at == declaration.size() || declaration[at] != '=')
    return {};
  ++at;
  while (at < declaration.size() && IsSpace(declaration[at])) ++at;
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
    return Convert(bytes.substr(2), "UTF-16LE", "UTF-16LE");
  if (bytes.starts_with("\xFE\xFF"))
    return Convert(bytes.substr(2), "UTF-16BE", "UTF-16BE");
  XmlEncoding result;
  if (bytes.starts_with("\xEF\xBB\xBF"))
    return result;
  result.name = DeclaredXmlEncoding(bytes);
  const std::string upper = Upper(result.name);
  if (upper.empty() || upper == "UTF-8" || upper == "UTF8")
    return result;
  // The declaration was found by comparing single bytes, so the text cannot have units of two or
  // four bytes, whatever it declares.
  if (upper.starts_with("UTF-16") || upper.starts_with("UTF-32") || upper.starts_with("UCS")) {
    result.status = XmlEncoding::Status::kInvalid;
    result.why = "it declares the encoding \"" + result.name +
                 "\" but is written with one byte per character and has no byte-order mark";
    return result;
  }
  // Lets only plain name characters reach iconv_open, where some implementations read a suffix
  // such as "//IGNORE" as an option.
  for (char c : upper) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
          c == ':')) {
      result.status = XmlEncoding::Status::kUnknown;
      result.why = "the encoding \"" + result.name + "\" is not known";
      return result;
    }
  }
  return Convert(bytes, result.name, result.name.c_str());
}
