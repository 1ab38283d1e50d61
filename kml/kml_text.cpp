#include "kml/kml_text.h"

#include "kml/kmz_archive.h"
#include "xml/xml_encoding.h"

int PrepareKmlText(KmlText& text, std::string& why) {
  if (LooksLikeZip(text.bytes)) {
    KmzDocument document = ReadKmzDocument(text.bytes);
    if (!document.ok) {
      why = std::move(document.why);
      return 0;
    }
    text.label += "/" + document.entry;
    text.entry = std::move(document.entry);
    text.bytes = std::move(document.text);
  }
  return ConvertKmlText(text, why);
}

int ConvertKmlText(KmlText& text, std::string& why) {
  return ConvertDocumentToUtf8(text.bytes, why);
}

int ConvertDocumentToUtf8(std::string& bytes, std::string& why) {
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
      return 0;
  }
  return 1;
}
