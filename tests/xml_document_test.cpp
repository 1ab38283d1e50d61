#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "xml/xml_attributes.h"
#include "xml/xml_chars.h"
#include "xml/xml_document.h"

namespace {

// A tree in one line: name, ="text" when it has one, (children).
std::string Describe(const XmlNode& node) {
  std::string out(node.name());
  if (node.text()) {
    out += "=\"" + std::string(*node.text()) + "\"";
  }
  if (node.firstChild() != nullptr) {
    out += "(";
    for (const XmlNode* child = node.firstChild(); child != nullptr; child = child->nextSibling()) {
      out += (child == node.firstChild() ? "" : ",") + Describe(*child);
    }
    out += ")";
  }
  return out;
}

// The text with CR LF and a lone CR as LF.
std::string Normalized(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i] == '\r' ? '\n' : text[i];
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      ++i;
  }
  return out;
}

// The tree of a successful parse, or "error: " and the message. The text is
// parsed as it stands and in place, which must give the same tree, and the
// same failure at the same offset without touching the text.
std::string ParseResult(const std::string& text) {
  XmlDocument document;
  const int parsed = document.Parse(text);
  std::string result =
      parsed == 1 ? Describe(*document.root()) : std::string("error: ") + document.error();
  EXPECT_EQ(document.error() == nullptr, parsed == 1);
  EXPECT_NE(document.root(), nullptr);

  std::string writable = text;
  XmlDocument inPlace;
  EXPECT_EQ(inPlace.ParseInPlace(writable), parsed) << text;
  if (parsed == 1) {
    EXPECT_EQ(Describe(*inPlace.root()), result) << "in place: " << text;
  } else {
    EXPECT_EQ(std::string("error: ") + inPlace.error(), result) << "in place: " << text;
    EXPECT_EQ(inPlace.errorOffset(), document.errorOffset()) << "in place: " << text;
    EXPECT_EQ(writable, Normalized(text));
  }
  return result;
}

struct Case {
  std::string input;
  std::string expected;
};

void ExpectAll(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(ParseResult(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(XmlDocument, TextsAndChildren) {
  ExpectAll({
      {"<a> x  </a>", "a=\"x  \""},
      {"<a></a>", "a"},
      {"<a>\r\n  \n\t</a>", "a"},
      {"<a><![CDATA[]]></a>", "a=\"\""},
      {"<a>  <![CDATA[ <b>&amp; ]]>  </a>", "a=\" <b>&amp; \""},
      {"<kml xmlns=\"http://earth.google.com/kml/2.0\">\n<b></b></kml>", "kml(b)"},
      {"<a\tb='1'></a>", "a"},
      // Text and children (mixed content): the text is the markup as written.
      {"<a>t<b>u</b></a>", "a=\"t<b>u</b>\"(b=\"u\")"},
      {"<a><b></b>t</a>", "a=\"<b></b>t\"(b)"},
      {"<a> <b></b> t &amp; <c></c>\n</a>", "a=\"<b></b> t &amp; <c></c>\n\"(b,c)"},
      {"<d>x <b>y</b> z</d>", "d=\"x <b>y</b> z\"(b=\"y\")"},
      {"<d>x<b/><![CDATA[<y>]]></d>", "d=\"x<b/><![CDATA[<y>]]>\"(b)"},
      {"<a>x<b>y<c></c></b>z</a>", "a=\"x<b>y<c></c></b>z\"(b=\"y<c></c>\"(c))"},
      // White space may stand before the '>' of a close tag.
      {"<a><b>x</b \n></a\t>", "a(b=\"x\")"},
      {"<a><b><c>x</c></b><b></b></a>", "a(b(c=\"x\"),b)"},
      {"<a>\xC3\xA9\xFF</a>", "a=\"\xC3\xA9\xFF\""},
      // After the root element only another element is refused (see
      // AfterTheRootElement).
      {"<a></a>stray < text", "a"},
      {"<a></a></c>", "a"},
      {std::string("<a>x</a>\0<", 10), "a=\"x\""},
  });
}

// Files in the wild end in white space, comments, NUL padding or stray
// text, all passed over; a second element (two documents in one file) and a
// NUL byte inside the document are failures at their place.
TEST(XmlDocument, AfterTheRootElementAndNulBytes) {
  const struct {
    std::string input;
    std::string result;
    std::optional<std::string> stray;  // where the first stray text stands
    std::size_t errorOffset;
  } cases[] = {
      {"<a></a>\n <!-- c --> <?pi?>\n", "a", std::nullopt, 0},
      {std::string("<a>x</a>\n\0\0\0", 12), "a=\"x\"", std::nullopt, 0},
      {std::string("<a></a>\0 \n x <!-- <b> -->", 26), "a", "2:2", 0},
      {"<a></a>\r\n</b> <![CDATA[x]]>", "a", "2:1", 0},
      {"<a/>< b>", "a", "1:5", 0},
      {"<a></a><!-- open <b>", "a", std::nullopt, 0},
      {"<a>\n</a>\n<b></b>", "error: element after the end of the root element", {}, 9},
      {"<a></a>x\n<?xml version=\"1.0\"?>\n<a></a>",
       "error: element after the end of the root element",
       {},
       31},
      {"<a/><\xC3\xA9/>", "error: element after the end of the root element", {}, 4},
      {std::string("<a>x\0y</a>", 10), "error: NUL character", {}, 4},
      {std::string("\0<a></a>", 8), "error: NUL character", {}, 0},
      {std::string("<a\0></a>", 8), "error: NUL character", {}, 2},
      {std::string("<a><b>\n</b>\0", 12), "error: NUL character", {}, 11},
      {std::string("<a><!-- \0 --></a>", 17), "error: NUL character", {}, 8},
      {std::string("<a><![CDATA[\0]]></a>", 20), "error: NUL character", {}, 12},
      {std::string("<a>x<b></b>\0", 12), "error: NUL character", {}, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ParseResult(c.input), c.result);
    XmlDocument document;
    if (document.Parse(std::string_view(c.input)) == 1)
      EXPECT_EQ(document.strayTextPosition(), c.stray);
    else
      EXPECT_EQ(document.errorOffset(), c.errorOffset);
  }
}

TEST(XmlDocument, ProcessingInstructions) {
  ExpectAll({
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>x</a>", "a=\"x\""},
      {"<?a?><?b?>  <a></a>", "a"},
      {"<a><?pi x?> <b></b></a>", "a(b)"},
      // An instruction ends at "?>", not at its first '>'.
      {"<?app a>b ?><a>x</a>", "a=\"x\""},
      {"<?app a>b ?>\n<kml><?x > <y>?><b/></kml>", "kml(b)"},
      {"<?a?><?b>  <a></a>", "error: unexpected end of the document"},
      {"<?xml", "error: unexpected end of the document"},
      {"<?xml?", "error: unexpected end of the document"},
      // Inside an element, an instruction is passed over like a comment: a
      // text runs on across it.
      {"<a><?pi?></a>", "a"},
      {"<a><?pi?>text</a>", "a=\"text\""},
      {"<name>P<?x y?>Q</name>", "name=\"PQ\""},
      {"<name>P &amp;<?x a>b?> Q<!--c--><?y?>R</name>", "name=\"P & QR\""},
      {"<a>x<?p?><![CDATA[y]]></a>", "error: Node has duplicated (CDATA) value"},
      {"<a>x<?p?><b></b></a>", "a=\"x<?p?><b></b>\"(b)"},
      {"<a><?p ?>", "error: unexpected end of the document"},
      {"<a><?p ></a>", "error: unexpected end of the document"},
      // In the internal subset of a document type too.
      {"<!DOCTYPE a [ <?p ]> ' ?> ]><a/>", "a"},
  });
}

TEST(XmlDocument, Failures) {
  ExpectAll({
      {"", "error: < missing"},
      {" \n\t", "error: < missing"},
      {"text<a></a>", "error: < missing"},
      // A document cut short.
      {"<a>", "error: unexpected end of the document"},
      {"<a>text", "error: unexpected end of the document"},
      {"<a><b></b>", "error: unexpected end of the document"},
      {"<a><![CDATA[x</a>", "error: unexpected end of the document"},
      {"<a", "error: unexpected end of the document"},
      {"<", "error: unexpected end of the document"},
      {"<a b=\"x></a>", "error: unexpected end of the document"},
      {"<a></a", "error: unexpected end of the document"},
      {"<a><b", "error: unexpected end of the document"},
      {"<?xml", "error: unexpected end of the document"},
      {"</a", "error: unexpected end of the document"},
      {"<!-- c -->", "error: unexpected end of the document"},
      {"<?xml version=\"1.0\"?>\n", "error: unexpected end of the document"},
      {"</a>", "error: </ unexpected"},
      {"<?xml?> </a>", "error: </ unexpected"},
      {"<a></b>", "error: Node close tag mismatch"},
      {"<a></a b>", "error: Node close tag mismatch"},
      {"<a></A>", "error: Node close tag mismatch"},
      {"<a b='1'></a b='1'>", "error: Node close tag mismatch"},
      // The close tag ends at its first '>', even inside a name that holds one.
      {"<a\"x>\"></a\"x>\">", "error: malformed start tag"},
      {"<a x='>'></a x='>'>", "error: Node close tag mismatch"},
      {"<a><![CDATA[x]]>y</a>", "error: Node has duplicated value"},
      {"<a>x<b></b>", "error: unexpected end of the document"},
      {"<a>x<![CDATA[y]]></a>", "error: Node has duplicated (CDATA) value"},
      {"<a><![CDATA[]]><![CDATA[y]]></a>", "error: Node has duplicated (CDATA) value"},
  });
}

TEST(XmlDocument, References) {
  ExpectAll({
      {"<a>A &amp; B &lt;&gt;&quot;&apos;</a>", "a=\"A & B <>\"'\""},
      {"<a>&#233;&#xE9;&#xe9;&#x20AC;&#x1F600;&#1114111;</a>",
       "a=\"\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\""},
      {"<a>&amp;lt;</a>", "a=\"&lt;\""},
      // An '&' that begins no valid reference stays as written.
      {"<a>A & B</a>", "a=\"A & B\""},
      {"<a>&foo; &amp &AMP; &#65 &#; &#x; &#X41; &#x-1;</a>",
       "a=\"&foo; &amp &AMP; &#65 &#; &#x; &#X41; &#x-1;\""},
      {"<a>&#0;&#xD800;&#xDFFF;&#x110000;&#99999999999999999999;&#1;&#xFFFE;</a>",
       "a=\"&#0;&#xD800;&#xDFFF;&#x110000;&#99999999999999999999;&#1;&#xFFFE;\""},
      {"<a>x&</a>", "a=\"x&\""},
      // Decoded after the leading white space is skipped.
      {"<a> &#32;x &#9;</a>", "a=\" x \t\""},
      // CDATA sections and tag names are taken as they stand.
      {"<a><![CDATA[&amp;&#65;]]></a>", "a=\"&amp;&#65;\""},
      {"<a&amp;></a&amp;>", "a&amp;"},
  });
}

TEST(XmlDocument, Comments) {
  ExpectAll({
      {"<!-- before --><a>x</a>", "a=\"x\""},
      {"<?xml?>\n<!-- a > b -- c -->\n<a>x</a>", "a=\"x\""},
      {"<a><!-- <b></b> --></a>", "a"},
      {"<a><b></b><!-- c --><c></c><!---->\n</a>", "a(b,c)"},
      {"<a><!--c--> x <!--d--></a>", "a=\"x \""},
      // Runs of character data separated by comments make one text, as if
      // the comments were not there.
      {"<a>x<!--c-->y</a>", "a=\"xy\""},
      {"<a>x <!--c--> y<!--d--></a>", "a=\"x  y\""},
      {"<a>x<!--c-->&amp;<b></b></a>", "a=\"x<!--c-->&amp;<b></b>\"(b)"},
      {"<a>x<!--c--><![CDATA[y]]></a>", "error: Node has duplicated (CDATA) value"},
      {"<a><![CDATA[x]]><!--c-->y</a>", "error: Node has duplicated value"},
      {"<!-- unterminated <a></a>", "error: unexpected end of the document"},
      {"<a><!-- x</a>", "error: unexpected end of the document"},
  });
}

TEST(XmlDocument, DoctypeAndByteOrderMark) {
  ExpectAll({
      {"<!DOCTYPE kml>\n<kml></kml>", "kml"},
      {"<?xml?><!DOCTYPE a SYSTEM \"x>y\" [ <!ENTITY e 'a>b'> <!-- ] > ' --> ]>\n<a>t</a>",
       "a=\"t\""},
      {"\xEF\xBB\xBF<a>x</a>", "a=\"x\""},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE a><a></a>", "a"},
      {"<!DOCTYPE a [", "error: unexpected end of the document"},
      {"<!DOCTYPE a", "error: unexpected end of the document"},
      // Only in front of the root element.
      {"<a><!DOCTYPE></a>", "error: Node close tag mismatch"},
      {"<a><!DOCTYPE x></a>", "error: attribute value not in quotes"},
      {" \xEF\xBB\xBF<a></a>", "error: < missing"},
  });
}

TEST(XmlDocument, EmptyElementTagsAndQuotedValues) {
  ExpectAll({
      {"<a/>", "a"},
      {"<a />trailing", "a"},
      {"<a><b/><c x=\"1\"/><d\n/>t</a>", "a=\"<b/><c x=\"1\"/><d\n/>t\"(b,c,d)"},
      {"<Style><IconStyle><hotSpot x=\"0\" y=\"1\"/></IconStyle></Style>",
       "Style(IconStyle(hotSpot))"},
      {"<a href=\"x>y\" t='>'>z</a>", "a=\"z\""},
      {"<a b=\"/>\">z</a>", "a=\"z\""},
      {"<a b='\"'/>", "a"},
      {"<a b=\"/\"></a>", "a"},
      // Comments inside a text are cut out; a text runs on across them.
      {"<a>x &lt;<!-- c &amp; -->y<!---->&gt;</a>", "a=\"x <y>\""},
      {"<a> <!--c--> x &#65;</a>", "a=\"x A\""},
      // Mixed content stays as written, while the elements inside it get
      // their decoded texts.
      {"<a>&amp;<b>x &amp; y</b><c>&lt;<!--z--></c></a>",
       "a=\"&amp;<b>x &amp; y</b><c>&lt;<!--z--></c>\"(b=\"x & y\",c=\"<\")"},
      {"<a>t<b>u<c>&#233;</c></b><d>&amp;</d></a><!--<e>&amp;</e>-->",
       "a=\"t<b>u<c>&#233;</c></b><d>&amp;</d>\"(b=\"u<c>&#233;</c>\"(c=\"\xC3\xA9\"),d=\"&\")"},
  });
}

TEST(XmlDocument, FindChildComparesBytesWithCase) {
  std::string text = "<a><name>1</name><Name>2</Name><name>3</name></a>";
  XmlDocument document;
  ASSERT_EQ(document.Parse(text), 1);
  const XmlNode& root = *document.root();
  ASSERT_NE(root.FindChild("name"), nullptr);
  EXPECT_EQ(root.FindChild("name")->text(), "1");
  EXPECT_EQ(root.FindChild("Name")->text(), "2");
  EXPECT_EQ(root.FindChild("NAME"), nullptr);
  EXPECT_EQ(root.FindChild("nam"), nullptr);
  EXPECT_EQ(root.FindChild("name")->FindChild("name"), nullptr);
}

TEST(XmlDocument, DeepNestingDoesNotExhaustTheStack) {
  constexpr int kDepth = 100000;
  std::string open;
  std::string close;
  for (int i = 0; i < kDepth; ++i) {
    open += "<a>";
    close += "</a>";
  }
  {
    std::string text = open + "x" + close;
    XmlDocument document;
    ASSERT_EQ(document.Parse(text), 1);
    const XmlNode* node = document.root();
    int depth = 1;
    while (node->firstChild() != nullptr) {
      node = node->firstChild();
      ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(node->text(), "x");
  }
  {
    std::string text = open;  // never closed
    XmlDocument document;
    EXPECT_EQ(document.Parse(text), 0);
    EXPECT_STREQ(document.error(), "unexpected end of the document");
  }
}

// The document the KML export writes, with either line end.
std::string ExportedDocument(const std::string& eol) {
  const std::vector<std::string> lines = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
      "<kml xmlns=\"http://earth.google.com/kml/2.0\">",
      "<Folder>",
      "<name>iGO POI</name>",
      "  <Folder>",
      "    <name>Caf\xC3\xA9s</name>",
      "    <Placemark>",
      "      <name>A & B</name>",
      "      <description></description>",
      "      <Point>",
      "        <coordinates>19.123455,47.250000,0</coordinates>",
      "      </Point>",
      "    </Placemark>",
      "    <Placemark>",
      "      <name>  Two  </name>",
      "      <description>d</description>",
      "      <Point>",
      "        <coordinates>-1.000000,0.000000,0</coordinates>",
      "      </Point>",
      "    </Placemark>",
      "  </Folder>",
      "  <Folder>",
      "    <name>Empty</name>",
      "  </Folder>",
      "</Folder>",
      "</kml>",
  };
  std::string out;
  for (const auto& line : lines) {
    out += line + eol;
  }
  return out;
}

TEST(XmlDocument, ReadsTheExportedDocument) {
  const std::string expected =
      "kml(Folder(name=\"iGO POI\","
      "Folder(name=\"Caf\xC3\xA9s\","
      "Placemark(name=\"A & B\",description,Point(coordinates=\"19.123455,47.250000,0\")),"
      "Placemark(name=\"Two  \",description=\"d\",Point(coordinates=\"-1.000000,0.000000,0\"))),"
      "Folder(name=\"Empty\")))";
  for (const std::string eol : {"\n", "\r\n"}) {
    std::string text = ExportedDocument(eol);
    XmlDocument document;
    ASSERT_EQ(document.Parse(text), 1) << document.error();
    EXPECT_EQ(Describe(*document.root()), expected);
    EXPECT_EQ(document.root()->firstChild()->name(), "Folder");
  }
}

// As XML 1.0 requires, CR LF and a lone CR reach the tree as LF, in
// character data and CDATA sections alike; only a reference gives a CR.
TEST(XmlDocument, LineEndsAreNormalised) {
  ExpectAll({
      {"<a>x\r\ny</a>", "a=\"x\ny\""},
      {"<a>x\ry</a>", "a=\"x\ny\""},
      {"<a>x\r\r\ny\n\r</a>", "a=\"x\n\ny\n\n\""},
      {"<a>x&#13;\r\ny&#xD;</a>", "a=\"x\r\ny\r\""},
      {"<a><![CDATA[x\r\ny\r]]></a>", "a=\"x\ny\n\""},
      {"<a\r\nb='1'>\r\n<c>\r</c></a\r\n>", "a(c)"},
      {"<a>\r\n<b>x</b>\r</c>", "error: Node close tag mismatch"},
  });
}

TEST(XmlDocument, ErrorOffsets) {
  struct Offset {
    std::string input;
    std::size_t offset;
  };
  const Offset cases[] = {
      {"", 0},
      {"<a>\n  <b>x</c>", 10},    // at the close tag
      {"<a>\n  <b x='1", 13},     // at the end of the input
      {"<a>\n  <b x=1>", 9},      // at the attribute
      {"<a>x\n  <b></b>", 14},    // at the end of the input
      {"<a><b></b>\n </x>", 12},  // at the close tag of another name
      {"<a>\r\n<b>\r</c>", 8},    // in the text with its line ends normalised
  };
  for (const Offset& c : cases) {
    XmlDocument document;
    EXPECT_EQ(document.Parse(c.input), 0) << c.input;
    EXPECT_EQ(document.errorOffset(), c.offset) << c.input;
  }
}

TEST(XmlDocument, ChildrenAreFoundByLocalName) {
  const std::string text =
      "<kml:kml xmlns:kml='k'><kml:Document><kml:name>n</kml:name></kml:Document></kml:kml>";
  XmlDocument document;
  ASSERT_EQ(document.Parse(text), 1);
  EXPECT_EQ(document.root()->LocalName(), "kml");
  const XmlNode* doc = document.root()->FindChild("Document");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->name(), "kml:Document");
  EXPECT_EQ(doc->FindChild("name")->text(), "n");
  EXPECT_EQ(doc->FindChild("kml:name"), nullptr);
}

}  // namespace

TEST(XmlDocument, AttributesByLocalName) {
  const std::string text = "<w a=\"1\" b = '2 &amp; 3' p:c=\"x>y\" d=\"&#65;\">t<e f=\"v\"/></w>";
  XmlDocument document;
  ASSERT_EQ(document.Parse(text), 1);
  const XmlNode& root = *document.root();
  EXPECT_EQ(XmlAttribute(root, "a"), "1");
  EXPECT_EQ(XmlAttribute(root, "b"), "2 & 3");
  EXPECT_EQ(XmlAttribute(root, "d"), "A");
  EXPECT_EQ(XmlAttribute(root, "missing"), std::nullopt);
  EXPECT_EQ(XmlAttribute(root, "c"), "x>y");
  EXPECT_EQ(XmlAttribute(*root.firstChild(), "f"), "v");

  // Attributes that XML does not allow fail the parse, so that an attribute
  // is never read from a tag that is not well formed.
  const struct {
    const char* text;
    const char* error;
  } broken[] = {
      {"<w a b=\"1\"></w>", "attribute value not in quotes"},
      {"<w a\"x\"=\"1\" b=\"1\"></w>", "malformed start tag"},
      {"<w a=1 b=\"1\"/>", "attribute value not in quotes"},
      {"<w a=\"1\" b=\"1\" a=\"again\"/>", "attribute repeated in the tag"},
  };
  for (const auto& c : broken) {
    XmlDocument document;
    ASSERT_EQ(document.Parse(c.text), 0) << c.text;
    EXPECT_STREQ(document.error(), c.error) << c.text;
  }
}

namespace {

// The classes of every byte: white space is exactly the six bytes 0x09 to
// 0x0D and 0x20, a name begins with a letter, '_', ':' or a byte from 0x80,
// and a start tag's name ends at white space, '/', '>' or a quote.
TEST(XmlCharsTest, ByteClasses) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const bool space = byte == 0x20 || (byte >= 0x09 && byte <= 0x0D);
    const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    SCOPED_TRACE(byte);
    EXPECT_EQ(IsXmlSpace(c), space);
    EXPECT_EQ(IsXmlNameStart(c), letter || c == '_' || c == ':' || byte >= 0x80);
    EXPECT_EQ(EndsXmlTagName(c), space || c == '/' || c == '>' || c == '"' || c == '\'');
  }
  const struct {
    std::string text;
    std::string trimmed;
  } trims[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"\v a b\f", "a b"},
      {"\xA0x\x85", "\xA0x\x85"},  // no byte beyond ASCII is white space
      {std::string("\0x", 2), std::string("\0x", 2)},
  };
  for (const auto& t : trims) EXPECT_EQ(TrimXmlSpace(t.text), t.trimmed) << t.text;
}

// One unit of each kind at every position around the runs of eight units
// that the check tests at once.
TEST(XmlCharsTest, EachUnitIsJudgedWhereverItStands) {
  const struct {
    std::u16string unit;
    bool xml;
  } cases[] = {{u"\t", true},           {u"\n", true},
               {u"\r", true},           {u" ", true},
               {u"\u00FC", true},       {u"\uD7FF", true},
               {u"\uE000", true},       {u"\uFFFD", true},
               {u"\xD83D\xDE00", true}, {std::u16string(1, u'\0'), false},
               {u"\x1F", false},        {u"\xD800", false},
               {u"\xDC00", false},      {u"\xDE00\xD83D", false},
               {u"\uFFFE", false},      {u"\uFFFF", false}};
  for (const auto& c : cases) {
    for (std::size_t at = 0; at <= 20; ++at) {
      std::u16string text(20, u'a');
      text.insert(at, c.unit);
      std::u16string copy = text;
      EXPECT_EQ(IsXmlText(text), c.xml) << "unit at " << at;
      EXPECT_EQ(ReplaceNonXmlCharacters(copy) == 0, c.xml) << "unit at " << at;
    }
  }
}

}  // namespace
