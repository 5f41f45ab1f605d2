#include "server/RequestReader.h"

#include <array>
#include <cerrno>

#include "common/Constants.h"
#include "platform/Socket.h"

namespace zv {

RequestRead ReadRequestHead(const FileDescriptor& socket, std::chrono::milliseconds timeLimit) {
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  HttpRequestParser parser;
  std::array<char, kRequestHeadLimitBytes> buffer;
  std::size_t total = 0;
  RequestRead read;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (const SysStatus ready = WaitReadable(socket, left); !ready.ok()) {
      read.end = ready.error == ETIMEDOUT ? RequestEnd::TimedOut : RequestEnd::Closed;
      return read;
    }
    // Never more than the limit in all, so that a head that does not end within it is known
    // as soon as the limit is reached.
    const SysResult<std::size_t> received =
        Receive(socket, buffer.data() + total, buffer.size() - total);
    if (!received.ok() || received.value == 0) return read;
    const std::string_view bytes(buffer.data() + total, received.value);
    total += received.value;
    switch (parser.Feed(bytes)) {
      case HeadState::Complete:
        read.end = RequestEnd::Complete;
        read.head = parser.Head();
        return read;
      case HeadState::Malformed:
        read.end = RequestEnd::Malformed;
        return read;
      case HeadState::Incomplete:
        if (total == buffer.size()) {
          read.end = RequestEnd::TooLarge;
          return read;
        }
        break;
    }
  }
}

}  // namespace zv
