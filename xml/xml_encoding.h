#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The character encoding of an XML file, and its conversion to UTF-8 before
// the file is parsed. A UTF-16 file (little or big endian) is known by its
// byte-order mark; any other file by the encoding its XML declaration names.
// A file with a UTF-8 byte-order mark, without a declaration, or whose
// declaration names no encoding or UTF-8 is taken as it stands.
struct XmlEncoding {
  enum class Status {
    kUtf8,       // nothing to convert
    kConverted,  // `text` holds the UTF-8 form
    kUnknown,    // the named encoding cannot be converted; `why` says more
    kInvalid,    // the bytes are not text in that encoding; `why` says where
  };
  Status status = Status::kUtf8;
  std::string name;  // the encoding, as found ("UTF-16LE" for a byte-order mark)
  std::string text;
  std::string why;
};

// Converts `bytes` to UTF-8 when the encoding found in them asks for it.
XmlEncoding ConvertXmlToUtf8(std::string_view bytes);

// The encoding named by an XML declaration at the start of `bytes`, empty
// when there is none.
std::string DeclaredXmlEncoding(std::string_view bytes);

// An encoding's name with its ASCII letters in capitals, as names are
// compared.
std::string UpperEncodingName(std::string_view name);

// Whether ConvertXmlToUtf8 takes a file that begins with `head` as it
// stands, without converting it; false also when `head` ends inside the XML
// declaration, so that only the whole file can tell.
bool TakenAsUtf8(std::string_view head);
