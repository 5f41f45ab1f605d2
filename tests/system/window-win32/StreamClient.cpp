/*
 * Connects a TCP socket to a port on the loopback address and reads from it against a deadline.
 * Both readers turn their time-out into one deadline and call Receive in a loop; it waits in
 * select before it calls recv, so a silent server does not hold them up. The socket is kept only
 * after connect has succeeded, which is why both readers test Connected() first.
 */
#include "tests/system/window-win32/StreamClient.h"

#include <algorithm>

namespace zv::test {

StreamClient::StreamClient(std::uint16_t port) {
  if (StartWinsock() != 0) return;
  TestSocket socket(
      ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
  if (!socket.Valid()) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return;
  }
  socket_ = std::move(socket);
}

StreamClient::Received StreamClient::Receive(std::chrono::steady_clock::time_point deadline,
                                             std::string& bytes) {
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  // Held at zero or above, as select refuses a negative wait. At zero it only polls, so bytes
  // already waiting are still read.
  const auto left = std::max(
      microseconds(0), duration_cast<microseconds>(deadline - std::chrono::steady_clock::now()));
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket_.Get(), &readable);
  timeval wait{static_cast<long>(left.count() / 1000000),
               static_cast<long>(left.count() % 1000000)};
  const int ready = ::select(0, &readable, nullptr, nullptr, &wait);
  if (ready == 0) return Received::TimedOut;
  if (ready < 0) return Received::Ended;
  char buffer[16384];
  const int count = ::recv(socket_.Get(), buffer, sizeof buffer, 0);
  // 0 is the server's orderly close; an error, a reset by the server's end.
  if (count <= 0) return Received::Ended;
  bytes.assign(buffer, static_cast<std::size_t>(count));
  return Received::Bytes;
}

std::string StreamClient::ReadResponseHead(std::chrono::milliseconds timeout) {
  if (!Connected()) return {};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string head;
  for (;;) {
    // The whole head is searched again each time, as the four characters may be split between two
    // receives. Bytes that came after them are dropped.
    const std::size_t end = head.find("\r\n\r\n");
    if (end != std::string::npos) return head.substr(0, end + 4);
    std::string bytes;
    if (Receive(deadline, bytes) != Received::Bytes) return {};
    head += bytes;
  }
}

bool StreamClient::ReadUntilEnded(std::chrono::milliseconds timeout) {
  if (!Connected()) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::string bytes;
    switch (Receive(deadline, bytes)) {
      case Received::Bytes:
        break;
      case Received::Ended:
        return true;
      case Received::TimedOut:
        return false;
    }
  }
}

}  // namespace zv::test
