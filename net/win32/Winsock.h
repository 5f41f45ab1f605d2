// Winsock as the program's Windows code uses it: the socket a FileDescriptor holds, and
// Winsock's errors as the errno values the layers above compare with.
#pragma once

// winsock2.h before windows.h, which would otherwise bring the first Winsock's header.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "core/Error.h"
#include "core/win32/Windows.h"
#include "net/FileDescriptor.h"

namespace zv {

// Starts Winsock on the first call, once for the whole process; later calls only return the
// outcome of that start (0, or the error it met). Winsock stays started until the process ends.
int StartWinsock();

// A socket handle kept as an int: Windows' handles, sockets included, have only 32 significant
// bits, so they survive being truncated and sign-extended again, and INVALID_SOCKET becomes
// the invalid descriptor (-1).
inline SOCKET ToSocket(int fd) { return static_cast<SOCKET>(static_cast<INT_PTR>(fd)); }
inline SOCKET ToSocket(const FileDescriptor& fd) { return ToSocket(fd.Get()); }
inline FileDescriptor FromSocket(SOCKET socket) {
  return FileDescriptor{static_cast<int>(static_cast<INT_PTR>(socket))};
}

// Winsock takes and gives a socket address's length as an int, where POSIX has socklen_t.
using SocketLength = int;

// What the code of net/ written once for every system calls before its first socket or address
// call: Winsock's start, which POSIX systems do not need.
inline int StartSockets() { return StartWinsock(); }

// The errno value for a Winsock error (WSAEADDRINUSE is EADDRINUSE, and so on); errors without
// one are kept as they are.
int ErrnoFromWinsock(int error);

// The last Winsock error of the calling thread, as an errno value.
inline int LastSocketError() { return ErrnoFromWinsock(WSAGetLastError()); }

}  // namespace zv
