// Which entry of a KMZ archive a network link's href names, and which hrefs
// name none.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gpx/gpx_walk.h"
#include "kml/kmz_links.h"

namespace {

// An href is resolved against the folder of the entry `from`: "b.kml" in "layers/a.kml" gives
// "layers/b.kml", and "../doc.kml" there climbs to the top level. A climb past the top level names
// no entry even when the path goes down again, as "a/../../x.kml" from "doc.kml" shows.
TEST(KmzLinks, EntryNamedByAnHref) {
  struct Case {
    const char* href;
    const char* from;
    std::optional<std::string> entry;  // none: the href names no entry
  };
  const std::vector<Case> cases = {
      {"layers/a.kml", "doc.kml", "layers/a.kml"},
      {"b.kml", "layers/a.kml", "layers/b.kml"},
      {"../doc.kml", "layers/a.kml", "doc.kml"},
      {"./x/./y/../b.kml", "layers/a.kml", "layers/x/b.kml"},
      {"files//c.kml", "doc.kml", "files/c.kml"},
      {"files/Caf%C3%A9s%20Wien.kml", "doc.kml", "files/Caf\xC3\xA9s Wien.kml"},
      {"files/Caf\xC3\xA9s.kml", "doc.kml", "files/Caf\xC3\xA9s.kml"},
      {"%2e%2e/x.kml", "a/doc.kml", "x.kml"},
      {"../x.kml", "doc.kml", std::nullopt},
      {"a/../../x.kml", "doc.kml", std::nullopt},
      {"%2e%2e/x.kml", "doc.kml", std::nullopt},
      {"http://example.org/x.kml", "doc.kml", std::nullopt},
      {"file:///etc/passwd", "doc.kml", std::nullopt},
      {"C:\\x.kml", "doc.kml", std::nullopt},
      {"/etc/passwd", "doc.kml", std::nullopt},
      {"\\\\server\\x.kml", "doc.kml", std::nullopt},
      {"x%2.kml", "doc.kml", std::nullopt},
      {"x%00.kml", "doc.kml", std::nullopt},
      {"x%", "doc.kml", std::nullopt},
      {"files/", "doc.kml", std::nullopt},
      {".", "doc.kml", std::nullopt},
      // the checks hold after the escapes are decoded
      {"%2Fx.kml", "doc.kml", std::nullopt},
      {"%2fetc/passwd", "layers/a.kml", std::nullopt},
      {"%5Cserver%5Cx.kml", "doc.kml", std::nullopt},
      {"http%3A//example.org/x.kml", "doc.kml", std::nullopt},
      {"C%3A/x.kml", "doc.kml", std::nullopt},
      {"x%2Fy.kml", "doc.kml", "x/y.kml"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(LinkedEntryName(c.href, c.from, why), c.entry) << c.href << " from " << c.from;
    // `why` starts empty in this turn of the loop, so it holds text exactly when this call refused
    // the href. A refusal without a reason fails here, and so does a reason beside a result.
    EXPECT_EQ(why.empty(), c.entry.has_value()) << c.href << ": " << why;
  }
  std::string why;
  // The escape decodes to "/x.kml", so the reason must be the one for an absolute path, although
  // the href as written starts with '%'.
  EXPECT_EQ(LinkedEntryName("%2Fx.kml", "doc.kml", why), std::nullopt);
  EXPECT_EQ(why, "an absolute path is no entry of the archive; it is never read");
}

// The start tag of the root is enough: the texts here leave <gpx> open and still count. A prefix
// is passed over, while the rest of the name must match whole, so "g:gpx" is accepted and "gpxx"
// is not.
TEST(GpxWalk, RootIsGpx) {
  struct Case {
    const char* text;
    bool gpx;
  };
  const std::vector<Case> cases = {
      {"<gpx version=\"1.1\">", true},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE gpx>\n<gpx>", true},
      {"<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/0\">", true},
      {"<gpx/>", true},
      // White space is any of the six bytes, here as in the readers.
      {"<?xml version=\"1.0\"?>\v\f<!--\v-->\v<gpx\vversion=\"1.1\">", true},
      // A document type whose quoted values and subset hold '>'.
      {"<!DOCTYPE gpx SYSTEM \"a>b\" [<!ENTITY e 'x>y'><!-- > --><?p > ?>]>\n<gpx>", true},
      {"<!DOCTYPE gpx [<!ENTITY e 'x>y'>", false},
      {"<kml>", false},
      {"<gpxx>", false},
      {"<?xml version=\"1.0\"?>", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(RootIsGpx(c.text), c.gpx) << c.text;
}

}  // namespace
