#include "net/win32/Winsock.h"

#include <cerrno>

namespace zv {

int StartWinsock() {
  // Made once, under the guard C++ gives a function's static; WSACleanup is never called, as
  // detached stream workers may still use their sockets while the process ends.
  static const int outcome = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return outcome;
}

int ErrnoFromWinsock(int error) {
  struct Pair {
    int winsock;
    int errnoValue;
  };
  static constexpr Pair kPairs[] = {
      {WSAEINTR, EINTR},
      {WSAEBADF, EBADF},
      {WSAEACCES, EACCES},
      {WSAEFAULT, EFAULT},
      {WSAEINVAL, EINVAL},
      {WSAEMFILE, EMFILE},
      {WSAEWOULDBLOCK, EWOULDBLOCK},
      {WSAEINPROGRESS, EINPROGRESS},
      {WSAEALREADY, EALREADY},
      {WSAENOTSOCK, ENOTSOCK},
      {WSAEMSGSIZE, EMSGSIZE},
      {WSAEPROTONOSUPPORT, EPROTONOSUPPORT},
      {WSAEOPNOTSUPP, EOPNOTSUPP},
      {WSAEAFNOSUPPORT, EAFNOSUPPORT},
      {WSAEADDRINUSE, EADDRINUSE},
      {WSAEADDRNOTAVAIL, EADDRNOTAVAIL},
      {WSAENETDOWN, ENETDOWN},
      {WSAENETUNREACH, ENETUNREACH},
      {WSAENETRESET, ENETRESET},
      {WSAECONNABORTED, ECONNABORTED},
      {WSAECONNRESET, ECONNRESET},
      {WSAENOBUFS, ENOBUFS},
      {WSAEISCONN, EISCONN},
      {WSAENOTCONN, ENOTCONN},
      // A send on a connection that was shut down: what Linux reports as a broken pipe.
      {WSAESHUTDOWN, EPIPE},
      {WSAETIMEDOUT, ETIMEDOUT},
      {WSAECONNREFUSED, ECONNREFUSED},
      {WSAEHOSTUNREACH, EHOSTUNREACH},
  };
  for (const Pair& pair : kPairs) {
    if (pair.winsock == error) return pair.errnoValue;
  }
  return error;
}

}  // namespace zv
