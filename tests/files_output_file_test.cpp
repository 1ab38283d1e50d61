#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "files/temporary_file.h"
#include "files/write_output_file.h"
#include "support/recorded_messages.h"
#include "support/test_support.h"

using testsupport::ReadFile;
using testsupport::RecordedMessages;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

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
  EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(OutputFileTest, ReportsWhatFailedAndWhere) {
  OutputFile file("/nonexistent-directory/igo.kml");
  EXPECT_FALSE(file.Open());
  EXPECT_EQ(file.error(),
            "cannot create /nonexistent-directory/igo.kml: No such file or directory");
  EXPECT_FALSE(file.Commit());
}

// Whether the file system of `dir` can hold files without a name.
bool UnnamedFilesPossible(const std::filesystem::path& dir) {
#ifdef O_TMPFILE
  const int descriptor = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (descriptor < 0)
    return false;
  close(descriptor);
  return true;
#else
  static_cast<void>(dir);
  return false;
#endif
}

// Runs `body` in a child process and returns how it ended (waitpid status).
int InChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// A run that ends half-way through its output, by a signal, leaves the
// previous file and nothing else: an unnamed temporary file even on SIGKILL,
// a named one on the signals a program can catch.
TEST(OutputFileTest, ProgramEndedBySignalLeavesNoTemporaryFile) {
  const struct {
    bool named;
    int signalNumber;
  } cases[] = {{false, SIGKILL}, {true, SIGTERM}, {true, SIGINT}, {true, SIGHUP}};
  for (const auto& test : cases) {
    SCOPED_TRACE(strsignal(test.signalNumber));
    TempDir dir;
    if (!test.named && !UnnamedFilesPossible(dir.path())) {
      std::cout << "unnamed files are not possible here: SIGKILL case skipped\n";
      continue;
    }
    const std::string target = dir.File("igo.kml");
    WriteFile(target, "previous");
    const int status = InChild([&] {
      ForceNamedTemporaryFiles(test.named);
      OutputFile file(target);
      if (!file.Open())
        _exit(2);
      const std::string chunk(1 << 16, 'x');
      for (int i = 0; i < 40; ++i) std::fputs(chunk.c_str(), file.stream());
      std::fflush(file.stream());
      // Named or not, as asked: count what the directory holds now.
      if (Entries(dir.path()) != (test.named ? 2u : 1u))
        _exit(3);
      raise(test.signalNumber);
      _exit(4);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == test.signalNumber) << status;
    EXPECT_EQ(Entries(dir.path()), 1u);
    EXPECT_EQ(ReadFile(target), "previous");
  }
}

// A file-size limit makes the writes fail: the commit reports it, the
// previous file stays and the temporary file is gone, named or not.
TEST(OutputFileTest, FileSizeLimitFailsTheCommit) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    TempDir dir;
    const std::string target = dir.File("igo.gpx");
    WriteFile(target, "previous");
    const int status = InChild([&] {
      ForceNamedTemporaryFiles(named);
      const rlimit limit{100000, 100000};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(2);
      OutputFile file(target);
      if (!file.Open())
        _exit(3);
      const std::string chunk(1 << 16, 'x');
      for (int i = 0; i < 40; ++i) std::fputs(chunk.c_str(), file.stream());
      if (file.Commit())
        _exit(4);
      if (file.error() != "cannot write " + target + ": File too large") {
        std::cerr << file.error() << "\n";
        _exit(5);
      }
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Entries(dir.path()), 1u);
    EXPECT_EQ(ReadFile(target), "previous");
  }
}

// Each way an output file fails is said once, as an error through the
// channel the export gives, naming the file as messages name it; nothing
// goes to standard error by itself. A writer that fails has said why.
TEST(WriteOutputFileTest, SaysEachFailureOnceThroughTheChannel) {
  TempDir dir;
  const std::string readOnly = dir.File("read-only.kml");
  WriteFile(readOnly, "previous");
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
  const std::string loop = dir.File("loop.kml");
  std::filesystem::create_symlink("loop.kml", loop);
  const std::string missing = dir.File("missing/out.kml");
  const std::string fresh = dir.File("fresh.kml");
  const struct {
    std::string path;
    bool writerSucceeds;
    std::vector<std::string> errors;
  } cases[] = {
      {readOnly, true, {"shown.kml is read-only: it is left as it was"}},
      {loop, true, {"cannot write shown.kml: Too many levels of symbolic links"}},
      {missing, true, {"cannot create " + missing + ": No such file or directory"}},
      {"/dev/full", true, {"cannot write shown.kml: No space left on device"}},
      {fresh, false, {}},
      {fresh, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.writerSucceeds ? "" : ", the writer fails"));
    RecordedMessages messages;
    testing::internal::CaptureStderr();
    const bool written = WriteOutputFile(
        {c.path, "shown.kml"},
        [&](std::FILE* out) { return std::fputs("text\n", out) >= 0 && c.writerSucceeds; },
        messages);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(written, c.errors.empty() && c.writerSucceeds);
    std::vector<RecordedMessages::Message> expected;
    for (const std::string& error : c.errors) expected.push_back({MessageKind::kError, error});
    EXPECT_EQ(messages.said, expected);
  }
  EXPECT_EQ(ReadFile(readOnly), "previous");
  EXPECT_EQ(ReadFile(fresh), "text\n");
}

}  // namespace

namespace {

// The steps of publishing, as the hook reports them, with what the target
// held at each.
std::vector<std::string> gSteps;
std::string gObservedTarget;

void RecordStep(const char* done) {
  std::error_code error;
  const std::string now = std::filesystem::exists(gObservedTarget, error)
                              ? ReadFile(gObservedTarget)
                              : std::string("(no file)");
  gSteps.push_back(std::string(done) + ": " + now);
}

// A power cut leaves the old file or the new one: the new file's data is on
// the disk before it takes the target's name, and the folder holding that
// name after. Both kinds of temporary file, with a previous file and
// without.
TEST(OutputFileTest, SyncsTheFileBeforeTheRenameAndTheFolderAfterIt) {
  for (const bool named : {false, true}) {
    for (const bool previous : {false, true}) {
      SCOPED_TRACE(std::string(named ? "named" : "unnamed") + (previous ? ", previous" : ""));
      TempDir dir;
      gObservedTarget = dir.File("out.txt");
      if (previous)
        WriteFile(gObservedTarget, "previous");
      ForceNamedTemporaryFiles(named);
      gSteps.clear();
      ObservePublishing(RecordStep);
      {
        OutputFile file(gObservedTarget);
        ASSERT_TRUE(file.Open());
        std::fputs("new text", file.stream());
        EXPECT_TRUE(file.Commit()) << file.error();
      }
      ObservePublishing(nullptr);
      ForceNamedTemporaryFiles(false);
      const std::string before = previous ? "previous" : "(no file)";
      EXPECT_EQ(gSteps, (std::vector<std::string>{"sync the file: " + before, "rename: new text",
                                                  "sync the folder: new text"}));
    }
  }
}

}  // namespace
