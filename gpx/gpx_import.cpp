#include "gpx/gpx_import.h"

#include "gpx/gpx_walk.h"
#include "pois/import_messages.h"
#include "text/text_position.h"
#include "xml/xml_document.h"

ImportStatus ImportGpxText(DocumentText& text, PtrList<PoiGroup>& groups, DocumentPois& pois,
                           Messages& messages) {
  // The texts of a GPX document are decoded beside it, so that the
  // line:column of a waypoint in a message is where it stands in the file.
  XmlDocument document;
  const bool gpx = RootIsGpx(text.bytes);
  // Its line ends are normalised in the text itself, which the places of
  // waypoints in messages are counted in, rather than in a copy.
  if (gpx)
    text.bytes.erase(NormalizeLineEnds(text.bytes.data(), text.bytes.size()));
  if ((gpx ? document.Parse(text.bytes) : document.ParseInPlace(text.bytes)) == 0)
    return SayParserError(messages, document.error(),
                          text.label + ":" + TextPosition(text.bytes, document.errorOffset()) +
                              ": " + document.error());
  if (const auto stray = document.strayTextPosition())
    WarnStrayText(messages, text.label + ":" + *stray);
  return ImportGpxDocument(*document.root(), text.bytes, text.label, text.file, groups, pois,
                           messages);
}
