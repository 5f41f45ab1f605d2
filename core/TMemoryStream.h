// A growable byte buffer that keeps its storage when emptied, so that a frame loop reaches a
// steady size after the first frames and then allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv {

class TMemoryStream {
 public:
  void Write(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), bytes, bytes + length);
  }
  void Clear() { bytes_.clear(); }
  void Reserve(std::size_t length) { bytes_.reserve(length); }
  [[nodiscard]] const std::uint8_t* Data() const { return bytes_.data(); }
  [[nodiscard]] std::size_t Size() const { return bytes_.size(); }
  [[nodiscard]] const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // The bytes themselves, for a writer that appends to them directly.
  [[nodiscard]] std::vector<std::uint8_t>& Storage() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zv
