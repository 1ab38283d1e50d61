/*
 * Makes temporary directories and runs igoconv in a forked child whose output goes to two files in
 * the working directory. The parent waits for the child, then reads the files and removes them.
 * Files need no line-end conversion here.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

// The parts of the test support that make directories and run processes.
namespace testsupport {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  return ReadBytes(path);
}

TempDir::TempDir(bool enter) {
  std::string pattern = (fs::temp_directory_path() / "igoconv-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so `path_` can only be taken from the string
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (enter) {
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
}

namespace {
// Ends at end of file and on a read error alike; the caller closes the descriptor.
std::string Slurp(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  return text;
}
}  // namespace

std::string IgoconvBinary() {
  return IGOCONV_BINARY;
}

RunResult RunIgoconv(const std::vector<std::string>& args, const std::string& dir,
                     const std::function<void()>& inChild, const std::string& program) {
  // `dir` has to be absolute: the child opens these paths after chdir. Files, unlike pipes, cannot
  // fill up and block the child while the parent waits.
  const std::string outPath = dir + "/.run-stdout";
  const std::string errPath = dir + "/.run-stderr";
  pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child leaves by _exit, so that it neither flushes the parent's buffered output again nor
    // runs its exit handlers. 126 means the setup failed, 127 that execv did.
    if (chdir(dir.c_str()) != 0)
      _exit(126);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0)
      _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    std::string path = program.empty() ? IGOCONV_BINARY : program;
    argv.push_back(path.data());
    std::vector<std::string> copies = args;
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (inChild)
      inChild();
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result;
  // A child ended by a signal gives -1.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  int fd = open(outPath.c_str(), O_RDONLY);
  if (fd >= 0) {
    result.out = Slurp(fd);
    close(fd);
  }
  fd = open(errPath.c_str(), O_RDONLY);
  if (fd >= 0) {
    result.err = Slurp(fd);
    close(fd);
  }
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return result;
}

}  // namespace testsupport
