#pragma once

#include <cstdint>
#include <memory>
#include <span>

// Owner of one heap byte block and its length; the source from which a
// BitReader reads. Release hands the block back to the caller, after which
// the ByteBuffer is empty.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(std::unique_ptr<std::uint8_t[]> block, std::uint32_t size)
      : data_(std::move(block)), size_(data_ ? size : 0) {}
  virtual ~ByteBuffer() = default;

  ByteBuffer(ByteBuffer&&) = default;
  ByteBuffer& operator=(ByteBuffer&&) = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  const std::uint8_t* data() const { return data_.get(); }
  std::uint8_t* data() { return data_.get(); }
  std::uint32_t size() const { return size_; }
  std::span<const std::uint8_t> view() const { return {data_.get(), size_}; }

  // Gives up the block: the caller owns it from now on.
  std::unique_ptr<std::uint8_t[]> Release() {
    size_ = 0;
    return std::move(data_);
  }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::uint32_t size_ = 0;
};
