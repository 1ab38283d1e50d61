/*
 * Makes temporary directories and runs igoconv through CreateProcessW, with its output sent to two
 * files in the working directory. RunIgoconv waits for the process, closes the handles, and only
 * then reads and removes the files. File contents and captured output both pass through
 * WithoutCarriageReturns.
 */
#include "support/test_support.h"

#include <windows.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "text/wide_text_win.h"

// Windows: the parts of the test support that make directories, run
// processes and read files.
//
// Text files and standard output are written in text mode here, so their
// lines end in CR LF. The shared tests compare with LF texts; ReadFile and
// RunIgoconv therefore read them as a Windows program reads text, CR LF
// becoming LF. tests/windows/ and the wine end-to-end checks look at the raw
// bytes.
namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only directly before an LF: "a\r\nb\rc" becomes "a\nb\rc", and a CR at the very
    // end stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      continue;
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::string ReadFile(const std::string& path) {
  return WithoutCarriageReturns(ReadBytes(path));
}

TempDir::TempDir(bool enter) {
  const fs::path base = fs::temp_directory_path();
  for (unsigned attempt = 0;; ++attempt) {
    const fs::path candidate =
        base / ("igoconv-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount64()) + "-" + std::to_string(attempt));
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      break;
    }
    // Only a name already taken is worth another try, and the attempt number changes the next
    // name. Attempt 100 is the last, which makes 101 tries at most.
    if (GetLastError() != ERROR_ALREADY_EXISTS || attempt == 100)
      throw std::runtime_error("cannot create a temporary directory");
  }
  if (enter) {
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
}

namespace {

// One argument quoted for CommandLineToArgvW and the C runtime.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  // Backslashes are held back until the next character shows whether they stand before a quote,
  // where they need escaping.
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote n backslashes become 2n + 1, the last one escaping the quote: a\"b is written
    // as "a\\\"b". Before other characters they stay as they are.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(2 * backslashes, L'\\');
  out.push_back(L'"');
  return out;
}

// Closes its handle at the end of the scope. Not to be copied, as both copies would close the same
// handle.
struct Handle {
  HANDLE value = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (value != INVALID_HANDLE_VALUE && value != nullptr)
      CloseHandle(value);
  }
};

HANDLE Inheritable(const fs::path& path) {
  // TRUE marks the handle as inheritable; the child gets it only because CreateProcessW is also
  // told to inherit handles.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &attributes, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string IgoconvBinary() {
  return IGOCONV_BINARY;
}

RunResult RunIgoconv(const std::vector<std::string>& args, const std::string& dir,
                     const std::function<void()>& inChild, const std::string& program) {
  // There is no fork here and so no point at which a hook could run in the child; such calls fail
  // loudly instead of ignoring the argument.
  if (!program.empty())
    throw std::runtime_error("another copy of the program needs a POSIX process");
  if (inChild)
    throw std::runtime_error("a child hook needs a POSIX process");
  const fs::path outPath = fs::path(Wide(dir)) / L".run-stdout";
  const fs::path errPath = fs::path(Wide(dir)) / L".run-stderr";
  RunResult result;
  {
    // The enclosing block closes these handles before the files are removed below; Windows would
    // refuse the removal while they are open without delete sharing.
    Handle out{Inheritable(outPath)};
    Handle err{Inheritable(errPath)};
    if (out.value == INVALID_HANDLE_VALUE || err.value == INVALID_HANDLE_VALUE)
      throw std::runtime_error("cannot create the output files in " + dir);
    // The program's path comes first as argv[0]. CreateProcessW may write into the command line,
    // so it is a modifiable string.
    std::wstring command = Quoted(Wide(IGOCONV_BINARY));
    for (const std::string& arg : args) command += L" " + Quoted(Wide(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out.value;
    startup.hStdError = err.value;
    PROCESS_INFORMATION process{};
    const std::wstring program = Wide(IGOCONV_BINARY);
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        Wide(dir).c_str(), &startup, &process))
      throw std::runtime_error("cannot run " + std::string(IGOCONV_BINARY));
    // Both handles are the caller's to close, and they are valid only once CreateProcessW has
    // succeeded.
    Handle thread{process.hThread};
    Handle child{process.hProcess};
    WaitForSingleObject(child.value, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.value, &code);
    // A crash code turns negative: 0xC0000005 becomes -1073741819.
    result.exitStatus = static_cast<int>(code);
  }
  result.out = WithoutCarriageReturns(ReadBytes(outPath.string()));
  result.err = WithoutCarriageReturns(ReadBytes(errPath.string()));
  std::error_code ignored;
  fs::remove(outPath, ignored);
  fs::remove(errPath, ignored);
  return result;
}

}  // namespace testsupport
