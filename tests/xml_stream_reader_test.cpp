// The stream reader against the tree reader: on every document of the table,
// cut into chunks at every place and read through the smallest window, it
// must report the elements of the tree in document order, give each element
// the very subtree (names and texts) when its captured bytes are parsed, and
// fail with the same message at the same place. Then the rules the stream
// reader adds: line ends, NUL bytes, what follows the root element.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/xml_readers.h"
#include "text/messages.h"
#include "xml/xml_attributes.h"
#include "xml/xml_document.h"
#include "xml/xml_sources.h"
#include "xml/xml_stream_reader.h"

namespace {

using xmlreaders::StreamResult;
using xmlreaders::TreeResult;

// Hands out `text` in chunks of the given sizes, the last size repeated.
XmlStreamReader::Source Chunks(const std::string& text, std::vector<std::size_t> sizes) {
  return [&text, sizes, at = std::size_t{0}, next = std::size_t{0}](std::span<char> out) mutable {
    std::size_t size =
        std::min({sizes[std::min(next, sizes.size() - 1)], out.size(), text.size() - at});
    ++next;
    if (size == 0 && at < text.size())
      size = 1;  // a chunk of size 0 would end the document
    std::memcpy(out.data(), text.data() + at, size);
    at += size;
    return static_cast<std::ptrdiff_t>(size);
  };
}

std::string StreamResult(const std::string& text, std::vector<std::size_t> chunks,
                         std::size_t window, std::string* stray = nullptr) {
  XmlStreamReader reader(Chunks(text, std::move(chunks)), window);
  return StreamResult(reader, stray);
}

// Documents without CR, NUL or anything after the root element, on which
// both readers must agree.
const std::vector<std::string> kDocuments = {
    // texts and children
    "<a> x  </a>",
    "<a></a>",
    "<a>\n  \n\t</a>",
    "<a><![CDATA[]]></a>",
    "<a>  <![CDATA[ <b>&amp; ]]>  </a>",
    "<kml xmlns=\"http://earth.google.com/kml/2.0\">\n<b></b></kml>",
    "<a\tb='1'></a>",
    "<a>t<b>u</b></a>",
    "<a><b></b>t</a>",
    "<a> <b></b> t &amp; <c></c>\n</a>",
    "<d>x<b/><![CDATA[<y>]]></d>",
    "<a>x<b>y<c></c></b>z</a>",
    "<a><b>x</b \n></a\t>",
    "<a>\xC3\xA9\xFF</a>",
    // processing instructions, comments, document type, byte-order mark
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>x</a>",
    "<?a?><?b>  <a></a>",
    "<a><?pi x?> <b></b></a>",
    "<a><?pi?></a>",
    "<a><?pi?>text</a>",
    "<?xml?>\n<!-- a > b -- c -->\n<a>x</a>",
    "<a><b></b><!-- c --><c></c><!---->\n</a>",
    "<a>x <!--c--> y<!--d--></a>",
    "<a>x<!--c-->&amp;<b></b></a>",
    "<a>x<!--c--><![CDATA[y]]></a>",
    "<a><![CDATA[x]]><!--c-->y</a>",
    "<!-- unterminated <a></a>",
    "<a><!-- x</a>",
    "<?xml?><!DOCTYPE a SYSTEM \"x>y\" [ <!ENTITY e 'a>b'> <!-- ] > ' --> ]>\n<a>t</a>",
    "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE a><a></a>",
    "<!DOCTYPE a [",
    "<!DOCTYPE a",
    "<a><!DOCTYPE x></a>",
    // names that begin with '!' where a start tag is read whatever follows
    "<a><!DOCTYPE x/><?p?><![CDATA[y/></a>",
    "<![CDATA[x/>",
    "<![CDATA[x>y</![CDATA[x>",
    " \xEF\xBB\xBF<a></a>",
    // empty names
    "<></>",
    "<a><>x</></a>",
    "<<><",
    // failures
    "",
    " \n\t",
    "text<a></a>",
    "<a>",
    "<a>text",
    "<a><b></b>",
    "<a><![CDATA[x</a>",
    "<a",
    "<a b=\"x></a>",
    "<a></a",
    "<a><b",
    "<?xml",
    "</a",
    "</a>",
    "<?xml?> </a>",
    "<a></b>",
    "<a></a b>",
    "<a b='1'></a b='1'>",
    "<a\"x>\"></a\"x>\">",
    "<a\"x>\"><b></b ></b></a\"x>\">",
    "<a><![CDATA[x]]>y</a>",
    "<a>x<b></b>",
    "<a>x<![CDATA[y]]></a>",
    "<a><![CDATA[]]><![CDATA[y]]></a>",
    "<a><b></b>x<c/>\n  <![CDATA[",
    "<a>\n  <b>x</c>",
    "<a>\n  <b x='1",
    "<a>x\n  <b></b>",
    "<a><b></b>\n </x>",
    "<a>\xC3\xA9\n\xC3\xA9<b>",
    // references, empty elements, quoted values, mixed content
    "<a>A &amp; B &lt;&gt;&quot;&apos; &#233;&#x1F600; &foo; &#0;</a>",
    "<a> &#32;x &#9;</a>",
    "<a&amp;></a&amp;>",
    "<a/>",
    "<a />",
    "<a><b/><c x=\"1\"/><d\n/>t</a>",
    "<a href=\"x>y\" t='>'>z</a>",
    "<a b=\"/>\">z</a>",
    "<a b='\"'/>",
    "<a>x &lt;<!-- c &amp; -->y<!---->&gt;</a>",
    "<a>&amp;<b>x &amp; y</b><c>&lt;<!--z--></c></a>",
    "<k:kml><k:Document><k:name>n</k:name></k:Document></k:kml>",
    "<kml><Document><Folder><name>F &amp; G</name><Placemark><name>P</name>"
    "<description><![CDATA[<b>d</b>]]></description><Point><coordinates>19.5,47.5,0"
    "</coordinates></Point></Placemark></Folder></Document></kml>",
    // processing instructions and attributes to the letter
    "<?app a>b ?>\n<kml><?x > <y>?><b/></kml>",
    "<name>P<?x y?>Q &amp; <!--c--><?y?>R</name>",
    "<a>x<?p?><![CDATA[y]]></a>",
    "<!DOCTYPE a [ <?p ]> ' ?> ]><a/>",
    "<wpt lat=1 lon=\"2\"/>",
    "<a>\n<wpt lat=\"1\" lon=\"2\" lat=\"80\"/></a>",
    "<a b></a>",
    "<a b='1'c='2'/>",
    "<a/b>",
    // every white space byte separates a tag's name from its attributes
    "<wpt\vlat=\"47.6\" lon=\"8.6\"/>",
    "<kml\vxmlns='k'><Folder\f><name\v>n</name\f></Folder\v></kml\t>",
    // long names and texts, across many windows
    "<" + std::string(40, 'n') + " v='" + std::string(30, '>') + "'>" + std::string(50, 't') +
        "</" + std::string(40, 'n') + " >",
    "<a>" + std::string(60, ' ') + "<!--" + std::string(40, '-') + "--><b>x</b>y" +
        std::string(40, 'z') + "</a>",
};

TEST(XmlStreamReader, AgreesWithTheTreeAtEverySplitOfTheInput) {
  for (const std::string& text : kDocuments) {
    const std::string expected = TreeResult(text);
    EXPECT_EQ(StreamResult(text, {1 << 20}, XmlStreamReader::kDefaultWindow), expected) << text;
    EXPECT_EQ(StreamResult(text, {1}, 16), expected) << "byte by byte: " << text;
    for (std::size_t split = 0; split <= text.size(); ++split) {
      ASSERT_EQ(StreamResult(text, {split, 1 << 20}, 16), expected)
          << "split at " << split << ": " << text;
      ASSERT_EQ(StreamResult(text, {split, 3}, 17), expected)
          << "split at " << split << ", then 3 bytes: " << text;
    }
  }
}

// XML as the recommendation has it, with the message and place of each
// failure, read alike by both readers.
TEST(XmlStreamReader, XmlToTheLetter) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      // Processing instructions end at "?>", also inside a text, which runs
      // on across them.
      {"<?app a>b ?><a>x</a>", "<a >a=\"x\" "},
      {"<name>P<?x y?>Q</name>", "<name >name=\"PQ\" "},
      {"<a><?x?><b/>t<?y>?></a>", "<a <b >b >a=\"<?x?><b/>t<?y>?>\"(b) "},
      // Attribute values in quotes, each name once in a tag.
      {"<wpt lat=\"1\" lon='2' />", "<wpt >wpt "},
      {"<a b = 'x'\n c\t=\"y\"></a>", "<a >a "},
      {"<wpt\vlat=\"47.6\"\flon=\"8.6\"\v/>", "<wpt >wpt "},
      {"<kml\v><Folder\fid='f'>\v<name\v>n</name\f></Folder\v></kml\t>",
       "<kml <Folder <name >name=\"n\" >Folder(name=\"n\") >kml(Folder(name=\"n\")) "},
      {"<wpt lat=1 lon=\"2\"/>", "error: attribute value not in quotes at 1:6 (5)"},
      {"<wpt lon=\"2\" lat=1>", "error: attribute value not in quotes at 1:14 (13)"},
      {"<a b></a>", "error: attribute value not in quotes at 1:4 (3)"},
      {"<a b/>", "error: attribute value not in quotes at 1:4 (3)"},
      {"<a b=>", "error: attribute value not in quotes at 1:4 (3)"},
      {"<wpt lat=\"1\" lon=\"2\" lat=\"80\"/>",
       "error: attribute repeated in the tag at 1:22 (21)"},
      {"<a>\n  <b\n x='1'\n x='2'></b></a>", "error: attribute repeated in the tag at 4:2 (17)"},
      {"<a x:b='1' b='2' c='' d='' e='' x:b='3'/>",
       "error: attribute repeated in the tag at 1:33 (32)"},
      {"<a b='1'c='2'/>", "error: malformed start tag at 1:9 (8)"},
      {"<a / >", "error: malformed start tag at 1:4 (3)"},
      {"<a =\"1\">", "error: malformed start tag at 1:4 (3)"},
      {"<a\"x\">", "error: malformed start tag at 1:3 (2)"},
      // A document cut short ends where it ends.
      {"<a>\n<b", "error: unexpected end of the document at 2:3 (6)"},
      {"<a><?pi", "error: unexpected end of the document at 1:8 (7)"},
      {"<a b='1", "error: unexpected end of the document at 1:8 (7)"},
      {"<?xml version=\"1.0\"?>\n", "error: unexpected end of the document at 2:1 (22)"},
      {"<kml>\n<Placemark>\n", "error: unexpected end of the document at 3:1 (18)"},
      // Nothing but white space is no document.
      {"", "error: < missing at 1:1 (0)"},
      {" \n", "error: < missing at 2:1 (2)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TreeResult(c.text), c.expected) << c.text;
    for (std::size_t split = 0; split <= c.text.size(); ++split)
      ASSERT_EQ(StreamResult(c.text, {split, 1}, 16), c.expected) << split << ": " << c.text;
  }
}

// The attributes of a start tag are read alike from both readers' trees,
// whichever of the six white space bytes stands between them.
TEST(XmlStreamReader, AttributesAfterAnyWhiteSpace) {
  for (const char space : {' ', '\t', '\n', '\v', '\f', '\r'}) {
    const std::string text = std::string("<gpx><wpt") + space + "lat=\"47.6\"" + space + space +
                             "lon='8.6'" + space + "/></gpx>";
    SCOPED_TRACE(static_cast<int>(space));
    XmlDocument document;
    ASSERT_EQ(document.Parse(text), 1);
    const XmlNode& tree = *document.root()->firstChild();
    EXPECT_EQ(XmlAttribute(tree, "lat"), "47.6");
    EXPECT_EQ(XmlAttribute(tree, "lon"), "8.6");

    XmlStreamReader reader(Chunks(text, {3}), 16);
    std::optional<std::string> lat;
    std::optional<std::string> lon;
    for (XmlStreamReader::Event event = reader.Next(); event != XmlStreamReader::Event::kDone;
         event = reader.Next()) {
      ASSERT_NE(event, XmlStreamReader::Event::kError) << reader.error();
      if (event == XmlStreamReader::Event::kStart && reader.name() == "wpt")
        reader.Capture();
      if (event == XmlStreamReader::Event::kEnd && reader.name() == "wpt") {
        lat = XmlAttribute(*reader.capturedTree(), "lat");
        lon = XmlAttribute(*reader.capturedTree(), "lon");
      }
    }
    EXPECT_EQ(lat, "47.6");
    EXPECT_EQ(lon, "8.6");
  }
}

TEST(XmlStreamReader, NormalisesLineEnds) {
  // CR LF and a lone CR are one line end each, also when a chunk ends
  // between the CR and the LF.
  const std::string text = "<a>\r\n<b>x\ry</b>\r\r\n<c/>\n\r</d>";
  std::string normalised = "<a>\n<b>x\ny</b>\n\n<c/>\n\n</d>";
  const std::string expected = TreeResult(normalised);
  EXPECT_NE(expected.find("mismatch at 7:1"), std::string::npos) << expected;
  EXPECT_EQ(TreeResult(text), expected);
  for (std::size_t split = 0; split <= text.size(); ++split)
    EXPECT_EQ(StreamResult(text, {split, 1}, 16), expected) << split;
  // A character reference still gives a CR.
  EXPECT_EQ(StreamResult("<a>x&#13;\r\ny</a>", {1 << 20}, 64), "<a >a=\"x\r\ny\" ");
}

TEST(XmlStreamReader, RefusesNulBeforeTheEndOfTheRoot) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"\0<a/>"s, "error: NUL character at 1:1 (0)"},
      {"<a>\n  <b>\0</b></a>"s, "error: NUL character at 2:6 (9)"},
      {"<a><!-- \0 --></a>"s, "error: NUL character at 1:9 (8)"},
      {"<a x='\0'/>"s, "error: NUL character at 1:7 (6)"},
      {"<a>\xC3\xA9\0</a>"s, "error: NUL character at 1:5 (5)"},
      // A failure found before the NUL is reported first.
      {"<a></b>\0"s, "error: Node close tag mismatch at 1:4 (3)"},
      // After the root a NUL is passed over.
      {"<a/>\0\0\n"s, "<a >a "},
  };
  for (const auto& c : cases) {
    for (std::size_t split = 0; split <= c.text.size(); ++split)
      EXPECT_EQ(StreamResult(c.text, {split, 2}, 16), c.expected) << split << ": " << c.text;
  }
}

TEST(XmlStreamReader, PassesOverWhatFollowsTheRoot) {
  const struct {
    std::string text;
    std::string expected;
    std::string stray;  // place of the first stray text, if any
  } cases[] = {
      {"<a/>\n <!-- c --> <?pi?>\n", "<a >a ", ""},
      {"<a></a><!-- unterminated", "<a >a ", ""},
      {"<a></a>\n x <!-- c --> y", "<a >a ", "2:2"},
      {"<a></a> </x> <", "<a >a ", "1:9"},
      {"<a></a>\xC3\xA9 < b", "<a >a ", "1:8"},
      {"<a></a>\n<!-- c -->\n  <b/>",
       "error: element after the end of the root element at 3:3 (21)", ""},
      {"<a></a> x <b>", "error: element after the end of the root element at 1:11 (10)", ""},
      // a '<' before what cannot begin a name is stray text
      {"<a></a>\n<.b> <1> <-c>", "<a >a ", "2:1"},
      {"<a></a><:b>", "error: element after the end of the root element at 1:8 (7)", ""},
      {"<a></a><_b>", "error: element after the end of the root element at 1:8 (7)", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TreeResult(c.text), c.expected) << c.text;
    for (std::size_t split = 0; split <= c.text.size(); ++split) {
      std::string stray;
      EXPECT_EQ(StreamResult(c.text, {split, 1}, 16, &stray), c.expected)
          << split << ": " << c.text;
      EXPECT_EQ(stray, c.stray) << split << ": " << c.text;
    }
  }
}

TEST(XmlStreamReader, ReportsAFailedSource) {
  const std::string text = "<a><b>x</b>";
  int calls = 0;
  XmlStreamReader reader(
      [&](std::span<char> out) -> std::ptrdiff_t {
        if (calls++ > 0)
          return -1;
        std::memcpy(out.data(), text.data(), text.size());
        return static_cast<std::ptrdiff_t>(text.size());
      },
      64);
  EXPECT_EQ(StreamResult(reader), "source failed");
}

// A document read in chunks from a reader that fails: the bytes read first
// come before the reader's, and the reason is said once, as an error through
// the channel the source is given.
TEST(XmlStreamReader, AChunkSourceSaysWhyReadingFailed) {
  struct Reader {
    int calls = 0;
    std::ptrdiff_t Read(std::span<char> out, std::string& why) {
      if (calls++ > 0) {
        why = "Input/output error";
        return -1;
      }
      const std::string_view bytes = "<b>x</b>";
      std::memcpy(out.data(), bytes.data(), bytes.size());
      return static_cast<std::ptrdiff_t>(bytes.size());
    }
  };
  class Recorded final : public Messages {
   public:
    void Say(MessageKind kind, std::string_view text) override {
      said.emplace_back(kind, std::string(text));
    }
    std::vector<std::pair<MessageKind, std::string>> said;
  };
  Recorded messages;
  XmlStreamReader reader(ChunkSource(std::make_shared<Reader>(), "<a>", "pois.kmz", messages), 16);
  std::string events;
  XmlStreamReader::Event event;
  while ((event = reader.Next()) == XmlStreamReader::Event::kStart)
    events += std::string(reader.name()) + " ";
  EXPECT_EQ(events, "a b ");
  while (event == XmlStreamReader::Event::kEnd) event = reader.Next();
  EXPECT_EQ(event, XmlStreamReader::Event::kError);
  EXPECT_EQ(reader.error(), nullptr);
  const std::vector<std::pair<MessageKind, std::string>> expected = {
      {MessageKind::kError, "pois.kmz: Input/output error"}};
  EXPECT_EQ(messages.said, expected);
}

TEST(XmlStreamReader, CapturesOnlyWhatIsAskedFor) {
  const std::string text =
      "<kml><Folder><name>F</name><Placemark><name>P</name><Point><coordinates>1,2"
      "</coordinates></Point></Placemark></Folder></kml>";
  XmlStreamReader reader(Chunks(text, {5}), 16);
  std::vector<std::string> captured;
  while (true) {
    const auto event = reader.Next();
    if (event == XmlStreamReader::Event::kStart && reader.name() == "Placemark")
      reader.Capture();
    if (event == XmlStreamReader::Event::kEnd)
      captured.emplace_back(std::string(reader.name()) + "=" + std::string(reader.captured()));
    if (event == XmlStreamReader::Event::kDone || event == XmlStreamReader::Event::kError)
      break;
  }
  const std::vector<std::string> expected = {
      "name=",
      "name=<name>P</name>",
      "coordinates=<coordinates>1,2</coordinates>",
      "Point=<Point><coordinates>1,2</coordinates></Point>",
      "Placemark=<Placemark><name>P</name><Point><coordinates>1,2</coordinates></Point>"
      "</Placemark>",
      "Folder=",
      "kml=",
  };
  EXPECT_EQ(captured, expected);
}

// Lines and columns are counted as the window moves on: the place of a
// failure far into a long document, past lines of every length (runs of line
// feeds, lines longer than the window, characters of several bytes), is the
// one counted over the whole text.
TEST(XmlStreamReader, PlacesFarIntoALongDocument) {
  std::string text = "<a>";
  for (int i = 0; i < 3000; ++i) {
    text += "<b>" + std::string(static_cast<std::size_t>(i * 7 % 45), 'x') + "\xC3\xA9</b>";
    text += std::string(static_cast<std::size_t>(i % 4), '\n');
    if (i % 500 == 0)
      text += "<c>" + std::string(300, 'y') + "</c>\n";
  }
  const std::string mismatch = text + "  <d>\xC3\xA9</e>";
  const std::string cutShort = text + "\n <d>";
  for (const std::string* document : {&mismatch, &cutShort}) {
    const std::string expected = TreeResult(*document);
    EXPECT_EQ(expected.rfind("error: ", 0), 0u) << expected;
    for (const std::size_t window : {16, 64, 1000, 4096})
      EXPECT_EQ(StreamResult(*document, {window / 2 + 1}, window), expected) << window;
  }
}

TEST(XmlStreamReader, DeepNestingAndLongRunsOfElements) {
  constexpr int kDepth = 100000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<a>";
  text += "x";
  for (int i = 0; i < kDepth; ++i) text += "</a>";
  {
    XmlStreamReader reader(Chunks(text, {4096}), 4096);
    std::size_t deepest = 0;
    XmlStreamReader::Event event;
    while ((event = reader.Next()) == XmlStreamReader::Event::kStart ||
           event == XmlStreamReader::Event::kEnd)
      deepest = std::max(deepest, reader.depth());
    EXPECT_EQ(event, XmlStreamReader::Event::kDone);
    EXPECT_EQ(deepest, static_cast<std::size_t>(kDepth));
  }
  text.resize(text.size() - 1);  // the root's close tag cut short
  XmlStreamReader reader(Chunks(text, {4096}), 4096);
  XmlStreamReader::Event event;
  while ((event = reader.Next()) == XmlStreamReader::Event::kStart ||
         event == XmlStreamReader::Event::kEnd) {
  }
  ASSERT_EQ(event, XmlStreamReader::Event::kError);
  EXPECT_STREQ(reader.error(), "unexpected end of the document");
  EXPECT_EQ(reader.errorPlace().offset, text.size());
}

}  // namespace
