// A thread that sends a client's bytes to the server for a limited time: a prefix, then one
// chunk over and over until a byte budget or the time is spent. The server never reads what
// its clients send, so once the kernel's buffers are full the sender waits, and the time limit
// ends it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "net/FileDescriptor.h"

namespace zv::test {

class BoundedSender {
 public:
  // Starts at once on `socket`, which must outlive the sender. `totalBytes` counts the prefix.
  BoundedSender(const FileDescriptor& socket, std::string prefix, std::string chunk,
                std::uint64_t totalBytes, std::chrono::milliseconds timeLimit);
  ~BoundedSender();
  BoundedSender(const BoundedSender&) = delete;
  BoundedSender& operator=(const BoundedSender&) = delete;

  // Waits until the sender has ended, which takes at most the time limit.
  void Join();
  [[nodiscard]] bool Finished() const { return finished_.load(); }
  // Bytes the socket layer accepted so far.
  [[nodiscard]] std::uint64_t BytesSent() const { return sent_.load(); }
  // Whether sending failed otherwise than by running out of time, e.g. with a reset.
  [[nodiscard]] bool Failed() const { return failed_.load(); }

 private:
  void Run(std::chrono::steady_clock::time_point deadline);
  // Sends all of `bytes` unless the deadline passes or the socket fails; false then.
  bool SendUntil(std::string_view bytes, std::chrono::steady_clock::time_point deadline);

  const FileDescriptor& socket_;
  const std::string prefix_;
  const std::string chunk_;
  const std::uint64_t totalBytes_;
  std::atomic<std::uint64_t> sent_{0};
  std::atomic<bool> failed_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace zv::test
