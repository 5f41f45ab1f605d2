// Move-only owner of a file descriptor (a socket, an eventfd).
#pragma once

#include <utility>

namespace zv {

class FileDescriptor {
 public:
  static constexpr int kInvalid = -1;

  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, kInvalid)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, kInvalid);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  [[nodiscard]] int Get() const { return fd_; }
  [[nodiscard]] bool Valid() const { return fd_ != kInvalid; }
  // Closes the descriptor now. Safe to call when it is already closed.
  void Reset();

 private:
  int fd_ = kInvalid;
};

}  // namespace zv
