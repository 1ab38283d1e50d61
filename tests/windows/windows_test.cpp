// What the Windows build does differently: text files with CR LF, the
// system's ANSI code page for one-byte texts, other encodings through the
// system's code pages, and igo.db opened by its name in a directory whose
// name is not ASCII.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "app/terminal_messages.h"
#include "convert/conversions.h"
#include "db/poi_database.h"
#include "files/output_file.h"
#include "support/test_support.h"
#include "text/utf.h"
#include "xml/encoding_conversion.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::TempDir;

// Text written through the stream reaches the target only by way of Commit, which here has to
// replace a file that already exists.
TEST(WindowsTest, OutputFilesAreTextWithCrLfAndReplaceTheTarget) {
  TempDir dir;
  const std::string target = dir.File("out.txt");
  testsupport::WriteFile(target, "previous\n");
  OutputFile file(target);
  ASSERT_TRUE(file.Open()) << file.error();
  std::fputs("a\nb\n\nc", file.stream());
  ASSERT_TRUE(file.Commit()) << file.error();
  // Each of the three LFs gains a CR, so the six characters written become nine bytes, and no line
  // end is added after the final "c". ReadBytes is needed because a text-mode read would hide the
  // CRs.
  EXPECT_EQ(ReadBytes(target), "a\r\nb\r\n\r\nc");
  // The target is the sole entry; a temporary file left behind by Commit would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WindowsTest, OutputFileThatCannotReplaceItsTargetLeavesNothing) {
  TempDir dir;
  // A directory holds the target's name, so Open still succeeds and the failure comes at Commit.
  const fs::path target = dir.path() / "igo.kml";
  ASSERT_TRUE(fs::create_directory(target));
  OutputFile file(target.string());
  ASSERT_TRUE(file.Open()) << file.error();
  std::fputs("text\n", file.stream());
  EXPECT_FALSE(file.Commit());
  // rfind with position 0 tests for a prefix; the system's own reason follows the colon and is not
  // compared.
  EXPECT_EQ(file.error().rfind("cannot replace " + target.string() + ": ", 0), 0u) << file.error();
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_directory(target));
}

// Other encodings than UTF-8 go through the code pages of Windows.
TEST(WindowsTest, EncodingsThroughCodePages) {
  const struct {
    const char* name;
    // Rows with zero bytes pass an explicit length, since a plain literal would stop at the first
    // one. In the UTF-16LE row, 3D D8 00 DE is the pair D83D DE00, U+1F600, which is F0 9F 98 80
    // in UTF-8.
    std::string bytes;
    XmlEncoding::Status status;
    std::string text;  // UTF-8, or a part of the reason
  } cases[] = {
      {"windows-1251", "\xCF\xF0\xE8", XmlEncoding::Status::kConverted, "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"KOI8-R", "\xF0\xD2\xC9", XmlEncoding::Status::kConverted, "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"iso-8859-15", "\xA4", XmlEncoding::Status::kConverted, "\xE2\x82\xAC"},
      {"cp437", "\x82\xDB", XmlEncoding::Status::kConverted, "\xC3\xA9\xE2\x96\x88"},
      {"Shift_JIS", "\x93\xFA", XmlEncoding::Status::kConverted, "\xE6\x97\xA5"},
      {"Shift_JIS", "a\x93", XmlEncoding::Status::kInvalid, "ends inside a character of Shift_JIS"},
      {"US-ASCII", "ab\xE9", XmlEncoding::Status::kInvalid,
       "the bytes at offset 2 are not a character of US-ASCII"},
      {"windows-1252", "ab\x81", XmlEncoding::Status::kInvalid,
       "the bytes at offset 2 are not a character of windows-1252"},
      {"x-klingon", "a", XmlEncoding::Status::kUnknown, "the encoding \"x-klingon\" is not known"},
      {"UTF-16LE", std::string("A\0\x3D\xD8\x00\xDE", 6), XmlEncoding::Status::kConverted,
       "A\xF0\x9F\x98\x80"},
      {"UTF-16BE", std::string("\0A\xDE\x00", 4), XmlEncoding::Status::kInvalid,
       "the bytes at offset 2 are not a character of UTF-16BE"},
      {"UTF-16LE", std::string("A\0B", 3), XmlEncoding::Status::kInvalid,
       "ends inside a character of UTF-16LE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const XmlEncoding result = ConvertToUtf8(c.bytes, c.name, c.name);
    EXPECT_EQ(result.status, c.status) << result.why;
    if (c.status == XmlEncoding::Status::kConverted)
      EXPECT_EQ(result.text, c.text);
    else
      EXPECT_NE(result.why.find(c.text), std::string::npos) << result.why;
  }
}

TEST(WindowsTest, OneByteTextIsTakenFromTheAnsiCodePage) {
  // The tests run with Windows-1252 as the ANSI code page (tools/wine-run.sh).
  ASSERT_EQ(GetACP(), 1252u);
  // 0x80 alone is not valid UTF-8, so Windows-1252 decides and gives the euro sign, where Latin-1
  // would give U+0080.
  EXPECT_EQ(Utf8ToUtf16("\x80"), u"\u20AC");
  EXPECT_EQ(Utf8ToUtf16("\x9F"), u"\u0178");
  EXPECT_EQ(Utf8ToUtf16("\xE9"), u"\u00E9");
  // With two bytes the code page is not used: each byte becomes the unit of the same value, so
  // 0x80 stays 0x80.
  EXPECT_EQ(Utf8ToUtf16("\x80\x41"), (std::u16string{0x80, 0x41}));
}

TEST(WindowsTest, DatabaseInADirectoryWhoseNameIsNotAscii) {
  TempDir dir;
  // Windows-1252 has the ë but neither the Japanese nor the Cyrillic letters, so a path passed
  // through the ANSI code page would lose them.
  const fs::path inner = dir.path() / L"Zoë 日本 Пётр";
  ASSERT_TRUE(CreateDirectoryW(inner.c_str(), nullptr)) << "error " << GetLastError();
  const fs::path previous = fs::current_path();
  fs::current_path(inner);
  // The results are kept and checked only after the working directory is restored.
  int opened = -1, created = -1, exported = -1;
  {
    PoiDatabase database;
    opened = database.Open(u"igo.db", OpenMode::kCreate);
    created = database.CreateTable("TRACKS_V1");
    TerminalMessages messages;
    exported = ExportTracks(database, messages);
  }  // closed before the directory is left
  // The working directory belongs to the whole process, and Windows does not remove a directory
  // that is in use as one, so it is restored before TempDir goes out of scope.
  fs::current_path(previous);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(created, 0);
  EXPECT_EQ(exported, 1);
  EXPECT_GT(fs::file_size(inner / L"igo.db"), 0u);
  EXPECT_TRUE(fs::exists(inner / L"igo.gpx"));
}

}  // namespace
