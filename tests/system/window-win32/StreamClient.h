// A client of the stream on 127.0.0.1, through Winsock: it connects, reads the response head,
// and sees the connection end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "tests/system/window-win32/TestSocket.h"

namespace zv::test {

class StreamClient {
 public:
  explicit StreamClient(std::uint16_t port);

  [[nodiscard]] bool Connected() const { return socket_.Valid(); }
  // Reads up to and including the head's empty line; empty if it did not come within
  // `timeout` or the connection ended first.
  std::string ReadResponseHead(std::chrono::milliseconds timeout);
  // Reads and drops the stream until the server ends the connection (an orderly close or a
  // reset): true then, false if it still goes on after `timeout`.
  bool ReadUntilEnded(std::chrono::milliseconds timeout);

 private:
  // What the next receive gives: bytes, the end of the connection, or nothing before
  // `deadline`.
  enum class Received { Bytes, Ended, TimedOut };
  Received Receive(std::chrono::steady_clock::time_point deadline, std::string& bytes);

  TestSocket socket_;
};

}  // namespace zv::test
