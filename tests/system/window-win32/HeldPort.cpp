/*
 * Sets the port only as the last step, so a failure anywhere before leaves it 0 and Listening()
 * false.
 */
#include "tests/system/window-win32/HeldPort.h"

namespace zv::test {

HeldPort::HeldPort() {
  if (StartWinsock() != 0) return;
  socket_ = TestSocket(
      ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
  if (!socket_.Valid()) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(socket_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket_.Get(), SOMAXCONN) != 0) {
    return;
  }
  // The address still holds port 0, which asked bind for a free one; getsockname gives the one
  // chosen.
  int length = sizeof address;
  if (::getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
  port_ = ntohs(address.sin_port);
}

}  // namespace zv::test
