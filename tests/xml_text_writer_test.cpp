#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "files/buffered_output.h"
#include "pois/export_pois.h"
#include "text/utf.h"
#include "xml/xml_text_writer.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// What AppendXmlText writes for each text, each in its own output.
std::string Written(const std::vector<std::u16string>& texts) {
  std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
  EXPECT_NE(file, nullptr);
  {
    BufferedOutput out(file.get());
    for (const auto& text : texts) AppendXmlText(out, text);
    out.Flush();
  }
  std::string content;
  std::rewind(file.get());
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, file.get())) > 0;)
    content.append(block, n);
  return content;
}

// The same text the plain way: converted whole, then escaped.
std::string Escaped(const std::u16string& text) {
  std::string out;
  for (const char c : Utf16ToUtf8(text)) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

TEST(KmlTextTest, EscapesAndEncodes) {
  struct Case {
    std::u16string text;
    std::string written;
  };
  const std::vector<Case> cases = {
      {u"", ""},
      {u"A&B <x>", "A&amp;B &lt;x&gt;"},
      {u"\"quoted\" 'too'", "\"quoted\" 'too'"},
      {u"Caf\u00e9 \u20ac", "Caf\xc3\xa9 \xe2\x82\xac"},
      {u"\U0001F600&", "\xf0\x9f\x98\x80&amp;"},
      {std::u16string{0xD83D, u'<'}, "\xed\xa0\xbd&lt;"},  // a lone high surrogate
      {std::u16string{u'a', 0, u'b'}, "a"},                // ends at the zero unit
  };
  for (const auto& c : cases) EXPECT_EQ(Written({c.text}), c.written);
}

// Texts longer than the output block are written in slices; the writes of
// many texts fill and flush the block many times. Neither may change a byte.
TEST(KmlTextTest, LongTextsAndManyTextsAreWrittenWhole) {
  std::u16string pattern = u"x&\u00e9\U0001F600<";
  std::u16string longText;
  while (longText.size() < 3 * BufferedOutput::kCapacity) longText += pattern;
  std::vector<std::u16string> texts = {longText};
  std::string expected = Escaped(longText);
  for (int i = 0; i < 100000; ++i) {
    texts.push_back(pattern + std::u16string(static_cast<std::size_t>(i % 50), u'>'));
    expected += Escaped(texts.back());
  }
  EXPECT_TRUE(Written(texts) == expected);
}

// Many POIs fill a group's growing blocks; each comes back whole and in order,
// absent texts apart from empty ones.
TEST(PoiBucketTest, KeepsEveryPoiInOrder) {
  PoiBucket bucket;
  std::vector<std::u16string> names;
  for (int i = 0; i < 20000; ++i) {
    names.push_back(std::u16string(static_cast<std::size_t>(i % 300), static_cast<char16_t>(i)));
    std::optional<std::u16string_view> description;
    if (i % 3 == 1)
      description = u"";
    else if (i % 3 == 2)
      description = names.back();
    bucket.Add({i, -i, 2 * i,
                i % 7 == 0 ? std::nullopt : std::optional(std::u16string_view(names.back())),
                description});
  }
  EXPECT_EQ(bucket.Count(), 20000u);
  int next = 0;
  bucket.ForEach([&](const ExportPoi& poi) {
    const int i = next++;
    ASSERT_EQ(poi.rowId, i);
    ASSERT_EQ(poi.longitude, -i);
    ASSERT_EQ(poi.latitude, 2 * i);
    if (i % 7 == 0)
      ASSERT_FALSE(poi.name);
    else
      ASSERT_EQ(poi.name, std::u16string_view(names[static_cast<std::size_t>(i)]));
    if (i % 3 == 0)
      ASSERT_FALSE(poi.description);
    else if (i % 3 == 1)
      ASSERT_EQ(poi.description, std::u16string_view());
    else
      ASSERT_EQ(poi.description, std::u16string_view(names[static_cast<std::size_t>(i)]));
  });
  EXPECT_EQ(next, 20000);
}

}  // namespace

namespace {

// Texts whose special units stand at every position around the runs of
// eight units the writer tests at once: writing the text whole gives what
// writing it unit by unit gives.
TEST(XmlTextWriterTest, RunsOfPlainUnitsSplitAnywhereWriteTheSame) {
  const std::u16string specials[] = {u"&",      u"<",     u">",      u"\r",     u"\t",
                                     u"\n",     u"\x7F",  u"\u00FC", u"\u20AC", u"\xD83D\xDE00",
                                     u"\xDC00", u"\xD800"};
  for (const auto& special : specials) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::u16string text(20, u'a');
      text.insert(at, special);
      text += u"bcdefghij";
      std::vector<std::u16string> pieces;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        pieces.push_back(text.substr(i, pair ? 2 : 1));
        i += pair ? 1 : 0;
      }
      std::string byUnit;
      for (const auto& piece : pieces) byUnit += Written({piece});
      EXPECT_EQ(Written({text}), byUnit) << "special at " << at;
    }
  }
}

}  // namespace
