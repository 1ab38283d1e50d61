/*
 * Converts text to UTF-8 by way of UTF-16, choosing the decoder by the upper-case encoding name.
 * UTF-16 bytes are paired into units directly, while the other encodings are looked up in a table
 * and decoded by the system. Both paths then turn the units into code points and append those as
 * UTF-8. The system reports only that some input is bad, so separate scans find the offset for the
 * message. Invalid input gives back no partial text.
 */
#include "xml/encoding_conversion.h"

#include <windows.h>

#include "text/utf.h"

// Windows: UTF-16 is decoded here, the other encodings through the system's
// code page of the same name.

namespace {

struct CodePage {
  // Compared for exact equality with the upper-case name, so an entry in lower case would never
  // match. Several names may share one number.
  const char* name;  // upper case
  UINT number;
};

// The names files use for the encodings that Windows has a code page for.
constexpr CodePage kCodePages[] = {
    {"US-ASCII", 20127},    {"ASCII", 20127},       {"ISO-8859-1", 28591},  {"ISO8859-1", 28591},
    {"LATIN1", 28591},      {"ISO-8859-2", 28592},  {"ISO8859-2", 28592},   {"LATIN2", 28592},
    {"ISO-8859-3", 28593},  {"ISO-8859-4", 28594},  {"ISO-8859-5", 28595},  {"ISO-8859-6", 28596},
    {"ISO-8859-7", 28597},  {"ISO-8859-8", 28598},  {"ISO-8859-9", 28599},  {"LATIN5", 28599},
    {"ISO-8859-13", 28603}, {"ISO-8859-15", 28605}, {"ISO8859-15", 28605},  {"LATIN-9", 28605},
    {"WINDOWS-1250", 1250}, {"WINDOWS-1251", 1251}, {"WINDOWS-1252", 1252}, {"WINDOWS-1253", 1253},
    {"WINDOWS-1254", 1254}, {"WINDOWS-1255", 1255}, {"WINDOWS-1256", 1256}, {"WINDOWS-1257", 1257},
    {"WINDOWS-1258", 1258}, {"CP1250", 1250},       {"CP1251", 1251},       {"CP1252", 1252},
    {"CP1253", 1253},       {"CP1254", 1254},       {"CP1255", 1255},       {"CP1256", 1256},
    {"CP1257", 1257},       {"CP1258", 1258},       {"CP437", 437},         {"IBM437", 437},
    {"CP850", 850},         {"IBM850", 850},        {"CP866", 866},         {"IBM866", 866},
    {"KOI8-R", 20866},      {"KOI8-U", 21866},      {"MACINTOSH", 10000},   {"SHIFT_JIS", 932},
    {"GBK", 936},           {"GB2312", 936},        {"BIG5", 950},          {"EUC-KR", 949},
};

// Clears the text because a decoder may already have appended the characters in front of the bad
// one.
XmlEncoding Invalid(XmlEncoding result, std::string why) {
  result.status = XmlEncoding::Status::kInvalid;
  result.why = std::move(why);
  result.text.clear();
  return result;
}

std::string NotACharacter(std::size_t offset, const std::string& name) {
  return "the bytes at offset " + std::to_string(offset) + " are not a character of " + name;
}

XmlEncoding FromUtf16(std::string_view bytes, XmlEncoding result, bool bigEndian) {
  // Each unit takes two bytes, so an odd count means that the last unit is cut short.
  if (bytes.size() % 2 != 0)
    return Invalid(std::move(result), "it ends inside a character of " + result.name);
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    // The bytes 0x41 0x00 give 0x0041 in little endian and 0x4100 in big endian.
    units[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  // Enough for any input: a unit of two bytes becomes at most three bytes of UTF-8, and a
  // surrogate pair of four bytes becomes four.
  result.text.reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t at = 0; at < units.size();) {
    const std::size_t start = at;
    const char32_t code = NextCodePoint(units, at);
    // A surrogate that comes back as a code point has no partner. A high one at the very end is a
    // pair cut short; any other is a wrong character. With the units 0x0041 0xDC00 0x0042, `start`
    // is 1 and the offset reported is byte 2.
    if (code >= 0xD800 && code <= 0xDFFF) {
      if (code <= 0xDBFF && at == units.size())
        return Invalid(std::move(result), "it ends inside a character of " + result.name);
      return Invalid(std::move(result), NotACharacter(2 * start, result.name));
    }
    AppendUtf8(result.text, code);
  }
  result.status = XmlEncoding::Status::kConverted;
  return result;
}

// Where the first byte that is no character of `codePage` lies, for the
// message; an incomplete last character gives `bytes.size()`.
std::size_t FirstInvalid(std::string_view bytes, UINT codePage) {
  // Room for what a single character converts to; the units themselves are not used, only whether
  // the call succeeds.
  wchar_t units[2];
  for (std::size_t at = 0; at < bytes.size();) {
    // Steps by whole characters, since the second byte of a pair may look like a character of its
    // own. In code page 932 the bytes 0x41 0x81 end on a lead byte: at offset 1 a length of 2
    // passes the end, so the size, 2, is returned.
    const int length = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[at])) ? 2 : 1;
    if (at + static_cast<std::size_t>(length) > bytes.size())
      return bytes.size();
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data() + at, length, units, 2) ==
        0)
      return at;
    at += static_cast<std::size_t>(length);
  }
  return bytes.size();
}

// The system maps the bytes that a windows-125x code page leaves undefined
// (0x81 in windows-1252) to the C1 control of the same value instead of
// refusing them; one byte is one unit there. Returns units.size() when every
// byte is defined.
std::size_t FirstUndefined(const std::u16string& units, UINT codePage) {
  // Only in these code pages is a C1 control a sign of an undefined byte. Elsewhere, as in
  // ISO-8859-1, the bytes 0x80 to 0x9F stand for those controls and are valid.
  if (codePage < 1250 || codePage > 1258)
    return units.size();
  for (std::size_t at = 0; at < units.size(); ++at)
    if (units[at] >= 0x80 && units[at] <= 0x9F)
      return at;
  return units.size();
}

// Asks the system for the length first, then converts into a buffer of that size. The checks
// around the two calls catch bytes that the system would accept although the encoding does not
// define them.
XmlEncoding FromCodePage(std::string_view bytes, XmlEncoding result, UINT codePage) {
  constexpr UINT kAscii = 20127;
  if (codePage == kAscii) {
    // The system maps the bytes above 0x7F to ASCII too; they are none.
    for (std::size_t at = 0; at < bytes.size(); ++at)
      if (static_cast<unsigned char>(bytes[at]) > 0x7F)
        return Invalid(std::move(result), NotACharacter(at, result.name));
  }
  // MultiByteToWideChar fails on a length of zero, so empty text would otherwise be reported as an
  // error.
  if (bytes.empty()) {
    result.status = XmlEncoding::Status::kConverted;
    return result;
  }
  const int size = static_cast<int>(bytes.size());
  const int length =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length == 0) {
    // Any other error says nothing about the bytes: the system could not do the conversion at all,
    // so the encoding counts as unknown, not the text as invalid.
    if (GetLastError() != ERROR_NO_UNICODE_TRANSLATION) {
      result.status = XmlEncoding::Status::kUnknown;
      result.why = "the encoding \"" + result.name + "\" is not known";
      return result;
    }
    // The failed call does not tell where the bad byte lies, so the text is walked again, on this
    // path only.
    const std::size_t offset = FirstInvalid(bytes, codePage);
    return Invalid(std::move(result), offset == bytes.size()
                                          ? "it ends inside a character of " + result.name
                                          : NotACharacter(offset, result.name));
  }
  std::u16string units(static_cast<std::size_t>(length), u'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size,
                      reinterpret_cast<wchar_t*>(units.data()), length);
  // The index of a unit serves as a byte offset here because these code pages give one unit for
  // each byte.
  if (const std::size_t at = FirstUndefined(units, codePage); at != units.size())
    return Invalid(std::move(result), NotACharacter(at, result.name));
  // A unit needs at most three bytes in UTF-8; a surrogate pair needs four for its two units.
  result.text.reserve(units.size() * 3);
  for (std::size_t at = 0; at < units.size();) AppendUtf8(result.text, NextCodePoint(units, at));
  result.status = XmlEncoding::Status::kConverted;
  return result;
}

}  // namespace

XmlEncoding ConvertToUtf8(std::string_view bytes, std::string name, const char* from) {
  XmlEncoding result;
  result.name = std::move(name);
  const std::string upper = UpperEncodingName(from);
  if (upper == "UTF-16LE")
    return FromUtf16(bytes, std::move(result), false);
  if (upper == "UTF-16BE")
    return FromUtf16(bytes, std::move(result), true);
  for (const CodePage& page : kCodePages) {
    // A listed code page may be missing from the system; the name then falls through to the
    // unknown result below.
    if (upper == page.name && IsValidCodePage(page.number))
      return FromCodePage(bytes, std::move(result), page.number);
  }
  // Also reached by a plain "UTF-16", which names no byte order and is not in the table.
  result.status = XmlEncoding::Status::kUnknown;
  result.why = "the encoding \"" + result.name + "\" is not known";
  return result;
}
