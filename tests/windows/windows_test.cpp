// What the Windows build does differently: text files with CR LF, the
// system's ANSI code page for one-byte texts, and igo.db opened by its UTF-16
// name in a directory whose name is not ASCII.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "app/globals.h"
#include "convert/conversions.h"
#include "convert/output_file.h"
#include "support/test_support.h"
#include "text/utf.h"
#include "windows/read_bytes.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::TempDir;

TEST(WindowsTest, OutputFilesAreTextWithCrLfAndReplaceTheTarget) {
  TempDir dir;
  const std::string target = dir.File("out.txt");
  testsupport::WriteFile(target, "previous\n");
  OutputFile file(target);
  ASSERT_TRUE(file.Open()) << file.error();
  std::fputs("a\nb\n\nc", file.stream());
  ASSERT_TRUE(file.Commit()) << file.error();
  EXPECT_EQ(ReadBytes(target), "a\r\nb\r\n\r\nc");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WindowsTest, OneByteTextIsTakenFromTheAnsiCodePage) {
  // The tests run with Windows-1252 as the ANSI code page (tools/wine-run.sh).
  ASSERT_EQ(GetACP(), 1252u);
  EXPECT_EQ(Utf8ToUtf16("\x80"), u"\u20AC");
  EXPECT_EQ(Utf8ToUtf16("\x9F"), u"\u0178");
  EXPECT_EQ(Utf8ToUtf16("\xE9"), u"\u00E9");
  EXPECT_EQ(Utf8ToUtf16("\x80\x41"), (std::u16string{0x80, 0x41}));
}

TEST(WindowsTest, DatabaseInADirectoryWhoseNameIsNotAscii) {
  TempDir dir;
  const fs::path inner = dir.path() / L"Zoë 日本 Пётр";
  ASSERT_TRUE(CreateDirectoryW(inner.c_str(), nullptr)) << "error " << GetLastError();
  const fs::path previous = fs::current_path();
  fs::current_path(inner);
  const int opened = gDatabase.Open(u"igo.db");
  const int created = gDatabase.CreateTable("TRACKS_V1");
  const int exported = ExportTracks();
  gDatabase.Close();
  fs::current_path(previous);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(created, 0);
  EXPECT_EQ(exported, 1);
  EXPECT_GT(fs::file_size(inner / L"igo.db"), 0u);
  EXPECT_TRUE(fs::exists(inner / L"igo.gpx"));
}

}  // namespace
