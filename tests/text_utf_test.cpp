/*
 * Checks the conversions between UTF-16 and UTF-8 by tables and round trips, and the escaping of
 * file names for messages. The conversions take malformed input too: lone surrogates survive in
 * three-byte form and stray bytes become units of the same value, so the tests pin exact results
 * instead of errors. A zero ends the text in both directions.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/shown_name.h"
#include "text/utf.h"

namespace {

// Takes ints so that bytes above 0x7F can be listed without a narrowing error where char is
// signed.
std::string Text(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) {
    out.push_back(static_cast<char>(b));
  }
  return out;
}

struct EncodeCase {
  const char* what;
  std::u16string units;
  std::string bytes;
};

TEST(Utf16ToUtf8, Table) {
  // A pair is joined into one code point: D83D DE00 is U+1F600, four bytes. A half without its
  // partner is encoded like any other unit, D83D as ED A0 BD. In "high, high, low" the first half
  // therefore stands alone and the second takes the low one.
  const std::vector<EncodeCase> cases = {
      {"empty", u"", ""},
      {"one, two and three bytes",
       {0x41, 0xE9, 0x20AC},
       Text({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC})},
      {"form boundaries",
       {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF},
       Text({0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF})},
      {"surrogate pair", {0xD83D, 0xDE00}, Text({0xF0, 0x9F, 0x98, 0x80})},
      {"highest pair", {0xDBFF, 0xDFFF}, Text({0xF4, 0x8F, 0xBF, 0xBF})},
      {"lone high", {0xD83D, 0x41}, Text({0xED, 0xA0, 0xBD, 0x41})},
      {"lone high at end", {0x41, 0xD83D}, Text({0x41, 0xED, 0xA0, 0xBD})},
      {"lone low", {0xDE00}, Text({0xED, 0xB8, 0x80})},
      {"low before high", {0xDE00, 0xD83D}, Text({0xED, 0xB8, 0x80, 0xED, 0xA0, 0xBD})},
      {"high, high, low",
       {0xD83D, 0xD83D, 0xDE00},
       Text({0xED, 0xA0, 0xBD, 0xF0, 0x9F, 0x98, 0x80})},
      {"ends at zero unit", {0x61, 0, 0x62}, "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.units), c.bytes) << c.what;
  }
}

struct DecodeCase {
  const char* what;
  std::string bytes;
  std::u16string units;
};

TEST(Utf8ToUtf16, Table) {
  // Surrogates in three-byte form are accepted, so ED A0 BD ED B8 80 gives the pair D83D DE00. A
  // three-byte row keeps only the low four bits of its lead: F0 9F 98 gives 0x1F * 64 + 0x18 =
  // 0x07D8, and F4 90 80 80 gives 0x4400 with 0x80 left over. C0 80 decodes to zero and so ends
  // the text.
  const std::vector<DecodeCase> cases = {
      {"empty", "", u""},
      {"two ASCII", "ab", u"ab"},
      {"two-byte form", Text({0xC3, 0xA9}), {0xE9}},
      {"three-byte form", Text({0xE2, 0x82, 0xAC}), {0x20AC}},
      {"four-byte form", Text({0xF0, 0x9F, 0x98, 0x80}), {0xD83D, 0xDE00}},
      {"highest four-byte", Text({0xF4, 0x8F, 0xBF, 0xBF}), {0xDBFF, 0xDFFF}},
      {"six-byte pair", Text({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}), {0xD83D, 0xDE00}},
      {"stray byte", Text({0x63, 0x61, 0x66, 0xE9}), {0x63, 0x61, 0x66, 0xE9}},
      {"cut three-byte", Text({0xE2, 0x82}), {0xE2, 0x82}},
      {"lead then ASCII", Text({0xC3, 0x41}), {0xC3, 0x41}},
      {"lone continuations", Text({0x80, 0xBF}), {0x80, 0xBF}},
      {"a high byte is no code page character", Text({0x80, 0x41}), {0x80, 0x41}},
      {"overlong zero ends", Text({0x61, 0x62, 0x63, 0xC0, 0x80, 0x64}), u"abc"},
      {"overlong three-byte zero ends", Text({0x61, 0xE0, 0x80, 0x80, 0x64}), u"a"},
      {"ends at zero byte", std::string("ab\0cd", 5), u"ab"},
      // Four-byte leads without a valid sequence fall to the three-byte and
      // one-byte rows.
      {"above U+10FFFF", Text({0xF4, 0x90, 0x80, 0x80}), {0x4400, 0x80}},
      {"overlong four-byte", Text({0xF0, 0x8F, 0xBF, 0xBF}), {0x3FF, 0xBF}},
      {"F5 lead", Text({0xF5, 0x80, 0x80, 0x80}), {0x5000, 0x80}},
      {"FF lead", Text({0xFF, 0xBF, 0xBF}), {0xFFFF}},
      {"four-byte lead and one continuation", Text({0xF0, 0x9F}), {0xF0, 0x9F}},
      {"cut four-byte", Text({0xF0, 0x9F, 0x98}), {0x07D8}},
      {"four-byte with ASCII fourth", Text({0xF0, 0x9F, 0x98, 0x41}), {0x07D8, 0x41}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.units) << c.what;
  }
}

TEST(Utf8ToUtf16, OneByteTextIsWindows1252) {
  // Only a text of exactly one byte is read this way: 0x80 alone is the euro sign, but before 0x41
  // it stays 0x80 in the table above. The bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D keep their value.
  const std::vector<std::pair<int, char16_t>> cases = {
      {0x41, 0x41}, {0x7F, 0x7F},   {0x80, 0x20AC}, {0x81, 0x81},   {0x8A, 0x0160},
      {0x8D, 0x8D}, {0x8F, 0x8F},   {0x90, 0x90},   {0x92, 0x2019}, {0x99, 0x2122},
      {0x9D, 0x9D}, {0x9F, 0x0178}, {0xA0, 0xA0},   {0xE9, 0xE9},   {0xFF, 0xFF},
  };
  for (const auto& [byte, unit] : cases) {
    EXPECT_EQ(Utf8ToUtf16(Text({byte})), std::u16string(1, unit)) << byte;
  }
  // A one-byte text is the byte before the terminator, whatever follows.
  EXPECT_EQ(Utf8ToUtf16(std::string("\x80\0\x41", 3)), u"\u20AC");
}

TEST(Utf8ToUtf16, RoundTripOfEveryUnit) {
  // Starts at 1 because a zero unit would end the text. The counter is wider than a unit, as a
  // 16-bit one would wrap after 0xFFFF and never end the loop.
  for (char32_t unit = 1; unit <= 0xFFFF; ++unit) {
    const std::u16string alone(1, static_cast<char16_t>(unit));
    // Neighbours on both sides show that a lone half does not swallow what follows, and that the
    // text is not cut short.
    const std::u16string inside = u'x' + alone + u'y';
    ASSERT_EQ(Utf8ToUtf16(Utf16ToUtf8(alone)), alone) << std::hex << static_cast<int>(unit);
    ASSERT_EQ(Utf8ToUtf16(Utf16ToUtf8(inside)), inside) << std::hex << static_cast<int>(unit);
  }
}

TEST(Utf8ToUtf16, RoundTripOfRandomStrings) {
  std::mt19937 random(12345);
  // Draw units mostly from the surrogate range, so that pairs, lone halves
  // and their neighbours all turn up.
  std::uniform_int_distribution<int> kind(0, 3);
  // Zero is left out, as the text would end there and not come back whole.
  std::uniform_int_distribution<int> any(1, 0xFFFF);
  std::uniform_int_distribution<int> surrogate(0xD800, 0xDFFF);
  std::uniform_int_distribution<int> length(0, 12);
  for (int round = 0; round < 20000; ++round) {
    std::u16string text;
    for (int n = length(random); n > 0; --n) {
      // One unit in four comes from the whole range, the others from the surrogates alone.
      text.push_back(static_cast<char16_t>(kind(random) == 0 ? any(random) : surrogate(random)));
    }
    ASSERT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text) << "round " << round;
  }
}

}  // namespace

// File names in messages: one line of readable text whatever the name holds.
TEST(ShownNameTest, EscapesControlsAndBytesThatAreNotUtf8) {
  // Stricter than Utf8ToUtf16: surrogates in three-byte form, overlong forms and values above
  // U+10FFFF are escaped byte by byte. C2 9B is valid UTF-8 but a control character, so it is
  // escaped too, while C2 A0 stays. A backslash in the name is not doubled. The literal is split
  // after \x9B because the hex escape would otherwise take in the 1.
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"igo.kml", "igo.kml"},
      {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.kml",
       "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.kml"},
      {"a\nb\tc\rd.kml", "a\\nb\\tc\\rd.kml"},
      {"\x1B[31mred\x7F", "\\x1B[31mred\\x7F"},
      {"C:\\pois\\igo.kml", "C:\\pois\\igo.kml"},
      {"\xFF\xC3(\xE2\x82", "\\xFF\\xC3(\\xE2\\x82"},
      {"\xED\xA0\x80 \xC0\xAF \xF4\x90\x80\x80", "\\xED\\xA0\\x80 \\xC0\\xAF \\xF4\\x90\\x80\\x80"},
      {"\xC2\x9B"
       "1m \xC2\xA0",
       "\\xC2\\x9B1m \xC2\xA0"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownName(c.name), c.shown) << c.name;
}
