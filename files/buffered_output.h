#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// Collects text in one large block and hands it to a stream (or appends it to
// a string) in writes of the block's size. Pieces are written straight into
// the block: Reserve gives room for up to n bytes, Commit says where the
// piece ended. Flush before the stream is closed; write errors stay in the
// stream (ferror).
class BufferedOutput {
 public:
  static constexpr std::size_t kCapacity = std::size_t{1} << 20;

  explicit BufferedOutput(std::FILE* stream)
      : stream_(stream), block_(std::make_unique<char[]>(kCapacity)) {}
  explicit BufferedOutput(std::string& text)
      : text_(&text), block_(std::make_unique<char[]>(kCapacity)) {}
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  // Room for n bytes (n <= kCapacity) at the end of the text.
  char* Reserve(std::size_t n) {
    if (kCapacity - used_ < n)
      Flush();
    return block_.get() + used_;
  }
  // The text now ends at `end`, which lies in the room of the last Reserve.
  void Commit(const char* end) { used_ = static_cast<std::size_t>(end - block_.get()); }

  void Append(std::string_view text) {
    if (text.size() > kCapacity) {
      Flush();
      Write(text.data(), text.size());
      return;
    }
    char* at = Reserve(text.size());
    std::memcpy(at, text.data(), text.size());
    Commit(at + text.size());
  }

  void Flush() {
    if (used_ > 0)
      Write(block_.get(), used_);
    used_ = 0;
  }

 private:
  void Write(const char* bytes, std::size_t size) {
    if (text_ != nullptr)
      text_->append(bytes, size);
    else
      std::fwrite(bytes, 1, size, stream_);
  }

  std::FILE* stream_ = nullptr;
  std::string* text_ = nullptr;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
};
