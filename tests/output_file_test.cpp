/*
 * Checks that text written through an OutputFile reaches the target with Commit(), after Open()
 * and writes to stream(), and that a failed Open() leaves an error naming the path and the
 * system's reason.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/output_file.h"
#include "support/test_support.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Does not look into subdirectories; a count of 1 means the target has no temporary file beside
// it.
std::size_t Entries(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                std::filesystem::directory_iterator()));
}

TEST(OutputFileTest, ReplacesTheTargetOnlyOnCommit) {
  TempDir dir;
  const std::string target = dir.File("out.txt");
  WriteFile(target, "previous");
  {
    OutputFile file(target);
    ASSERT_TRUE(file.Open());
    std::fputs("half written", file.stream());
    EXPECT_EQ(ReadFile(target), "previous");
  }  // abandoned: the target stays, the temporary file is gone
  EXPECT_EQ(ReadFile(target), "previous");
  EXPECT_EQ(Entries(dir.path()), 1u);

  OutputFile file(target);
  ASSERT_TRUE(file.Open());
  std::fputs("new text", file.stream());
  ASSERT_TRUE(file.Commit()) << file.error();
  EXPECT_EQ(ReadFile(target), "new text");
  // The OutputFile is still in scope, so the temporary name must be gone by the end of Commit(),
  // not just on destruction.
  EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(OutputFileTest, ReportsWhatFailedAndWhere) {
  OutputFile file("/nonexistent-directory/igo.kml");
  EXPECT_FALSE(file.Open());
  EXPECT_EQ(file.error(),
            "cannot create /nonexistent-directory/igo.kml: No such file or directory");
  EXPECT_FALSE(file.Commit());
}

}  // namespace
