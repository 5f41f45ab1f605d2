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
    stamp_ = NewStamp();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), bytes, bytes + length);
  }
  void Clear() {
    stamp_ = NewStamp();
    bytes_.clear();
  }
  void Reserve(std::size_t length) { bytes_.reserve(length); }
  [[nodiscard]] const std::uint8_t* Data() const { return bytes_.data(); }
  [[nodiscard]] std::size_t Size() const { return bytes_.size(); }
  [[nodiscard]] const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // The bytes themselves, for a writer that appends to them directly. Takes a new stamp, as the
  // writer may change them.
  [[nodiscard]] std::vector<std::uint8_t>& Storage() {
    stamp_ = NewStamp();
    return bytes_;
  }

  // Which write the stream's bytes come from: every call that may change them gives the stream
  // a stamp no stream in the process had before, and a new stream has 0, which no write gives.
  // A writer that keeps the stamp it left can tell that nothing has written to the stream since,
  // even if the new bytes are as many and in the same storage. A copy, and a stream moved from,
  // keep the stamp, so such a writer also checks that the storage and the size are still those
  // it left.
  [[nodiscard]] std::uint64_t Stamp() const { return stamp_; }

 private:
  static std::uint64_t NewStamp();

  std::vector<std::uint8_t> bytes_;
  std::uint64_t stamp_ = 0;
};

}  // namespace zv
