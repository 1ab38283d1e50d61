/*
 * Turns the result of ConvertXmlToUtf8 into a yes or no: only kConverted puts new text into
 * `bytes`, and both failure states fill `why`.
 */
#include "kml/kml_text.h"

#include "xml/xml_encoding.h"

bool ConvertDocumentToUtf8(std::string& bytes, std::string& why) {
  XmlEncoding encoding = ConvertXmlToUtf8(bytes);
  switch (encoding.status) {
    case XmlEncoding::Status::kUtf8:
      break;
    case XmlEncoding::Status::kConverted:
      bytes = std::move(encoding.text);
      break;
    case XmlEncoding::Status::kUnknown:
    case XmlEncoding::Status::kInvalid:
      why = std::move(encoding.why);
      return false;
  }
  return true;
}
