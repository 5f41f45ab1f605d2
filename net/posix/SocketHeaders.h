// The socket headers of a POSIX system, and the names in which they differ from Winsock's, for
// the code of net/ that is written once for every system (net/SocketAddress.h).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace zv {

// The type in which the socket calls take and give a socket address's length.
using SocketLength = socklen_t;

// The socket and address calls need nothing started first; Winsock's do.
inline int StartSockets() { return 0; }

}  // namespace zv
