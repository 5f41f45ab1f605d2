/*
 * Receives a request head in a loop of wait, receive and feed, where the assembler judges the
 * bytes and the loop turns its verdict, or a failed wait, into a RequestEnd.
 */
#include "http/RequestReader.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/Constants.h"
#include "net/Socket.h"

namespace zv {

RequestRead ReadRequestHead(const FileDescriptor& socket, std::chrono::milliseconds timeLimit) {
  // Fixed once, before the first wait, so that a client sending a byte at a time gains nothing:
  // each round waits only for what is left.
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  RequestHeadAssembler assembler;
  std::array<char, kRequestHeadLimitBytes> buffer;
  RequestRead read;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (const SysStatus ready = WaitReadable(socket, left); !ready.ok()) {
      read.end = ready.error == ETIMEDOUT ? RequestEnd::TimedOut : RequestEnd::Closed;
      return read;
    }
    const SysResult<std::size_t> received =
        Receive(socket, buffer.data(), std::min(buffer.size(), assembler.Room()));
    // `read.end` still has its initial value, Closed, so a failed receive and a stream ended in
    // mid-head come out alike.
    if (!received.ok() || received.value == 0) return read;
    switch (assembler.Feed(std::string_view(buffer.data(), received.value))) {
      case HeadAssembly::Complete:
        read.end = RequestEnd::Complete;
        read.head = assembler.Head();
        return read;
      case HeadAssembly::Malformed:
        read.end = RequestEnd::Malformed;
        return read;
      case HeadAssembly::TooLarge:
        read.end = RequestEnd::TooLarge;
        return read;
      case HeadAssembly::Incomplete:
        break;
    }
  }
}

}  // namespace zv
