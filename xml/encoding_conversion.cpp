/*
 * Converts text to UTF-8 through an iconv handle, growing the output and carrying on whenever it
 * fills up, and gives back no partial text when the input is invalid.
 */
#include "xml/encoding_conversion.h"

#include <cerrno>
#include <memory>
#include <type_traits>

#include <iconv.h>

// The conversion through iconv, which knows every encoding of the C library.

namespace {

struct IconvCloser {
  void operator()(iconv_t handle) const { iconv_close(handle); }
};
using Iconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

}  // namespace

XmlEncoding ConvertToUtf8(std::string_view bytes, std::string name, const char* from) {
  XmlEncoding result;
  result.name = std::move(name);
  const iconv_t handle = iconv_open("UTF-8", from);
  if (handle == reinterpret_cast<iconv_t>(-1)) {
    result.status = XmlEncoding::Status::kUnknown;
    result.why = "the encoding \"" + result.name + "\" is not known";
    return result;
  }
  // Takes the handle only after the failure value is ruled out, so every return below closes a
  // real one.
  const Iconv converter(handle);
  std::string& out = result.text;
  // A first guess, not a bound: 100 bytes get 166, but 100 Latin-1 letters above 0x7F need 200, so
  // the loop doubles it once. Empty input skips the loop and converts to empty text.
  out.resize(bytes.size() + bytes.size() / 2 + 16);
  char* in = const_cast<char*>(bytes.data());  // iconv does not write through it
  std::size_t inLeft = bytes.size();
  std::size_t done = 0;
  while (inLeft > 0) {
    // Worked out anew each turn from `done`, because resize may move the buffer.
    char* to = out.data() + done;
    std::size_t outLeft = out.size() - done;
    const std::size_t converted = iconv(converter.get(), &in, &inLeft, &to, &outLeft);
    done = out.size() - outLeft;
    if (converted != static_cast<std::size_t>(-1))
      break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // iconv leaves the input at the start of the character it refused, so what is consumed is its
    // offset.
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
