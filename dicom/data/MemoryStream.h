#pragma once
// A seekable in-memory byte stream: what BufData reads a received message
// from and writes an outgoing one into. Reading past the end returns fewer
// bytes; writing at the end extends the stream.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class MemoryStream {
 public:
  MemoryStream() = default;
  // Takes the bytes over without copying them; the position is 0.
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // Copies count bytes; the position is 0.
  MemoryStream(const void* bytes, std::size_t count)
      : bytes_(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + count) {}

  // Reads up to count bytes at the position; returns how many it read.
  std::size_t Read(void* into, std::size_t count) {
    const std::size_t left = pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
    if (count > left) count = left;
    if (count != 0) std::memcpy(into, bytes_.data() + pos_, count);
    pos_ += count;
    return count;
  }

  // Writes count bytes at the position, overwriting or extending the stream.
  void Write(const void* from, std::size_t count) {
    if (count == 0) return;
    if (pos_ + count > bytes_.size()) bytes_.resize(pos_ + count);
    std::memcpy(bytes_.data() + pos_, from, count);
    pos_ += count;
  }

  std::size_t Position() const { return pos_; }
  // Moves the position; a position past the end reads nothing.
  void Seek(std::size_t position) { pos_ = position; }
  std::size_t Size() const { return bytes_.size(); }
  // Room for count more bytes, so a long encoding does not grow step by step.
  void Reserve(std::size_t count) { bytes_.reserve(bytes_.size() + count); }

  const std::uint8_t* Data() const { return bytes_.data(); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // Hands the bytes over and leaves the stream empty at position 0.
  std::vector<std::uint8_t> Release() {
    pos_ = 0;
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};
