// A move-only owner of a Winsock socket, for the tests' own listeners and clients, which use
// Winsock directly rather than the program's socket layer. They are made not to be inherited,
// so that the programs a test starts do not hold them open.
#pragma once

#include <utility>

#include "net/win32/Winsock.h"

namespace zv::test {

class TestSocket {
 public:
  TestSocket() = default;
  explicit TestSocket(SOCKET socket) : socket_(socket) {}
  ~TestSocket() { Reset(); }
  TestSocket(TestSocket&& other) noexcept : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
  TestSocket& operator=(TestSocket&& other) noexcept {
    if (this != &other) {
      Reset();
      socket_ = std::exchange(other.socket_, INVALID_SOCKET);
    }
    return *this;
  }
  TestSocket(const TestSocket&) = delete;
  TestSocket& operator=(const TestSocket&) = delete;

  [[nodiscard]] bool Valid() const { return socket_ != INVALID_SOCKET; }
  [[nodiscard]] SOCKET Get() const { return socket_; }
  void Reset() {
    if (socket_ != INVALID_SOCKET) ::closesocket(std::exchange(socket_, INVALID_SOCKET));
  }

 private:
  SOCKET socket_ = INVALID_SOCKET;
};

}  // namespace zv::test
