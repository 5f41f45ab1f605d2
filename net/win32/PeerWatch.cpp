#include "net/PeerWatch.h"

// Winsock's header first: mstcpip.h needs its types.
#include "net/win32/Winsock.h"

#include <mstcpip.h>

namespace zv {

// Windows' keep-alive takes its idle time and interval in one call; it makes its own number of
// probes (ten), which cannot be set on every Windows 10. A connection with data unacknowledged
// is ended by TCP itself once its retransmissions go unanswered (five by default); Windows tells
// no more about the peer (no time of its last acknowledgement), so the waits have nothing more
// to look at and CheckPeerAnswers always succeeds.
SysStatus WatchPeer(const FileDescriptor& connection, const PeerTimeouts& timeouts) {
  tcp_keepalive settings{};
  settings.onoff = 1;
  settings.keepalivetime =
      static_cast<ULONG>(std::chrono::milliseconds(timeouts.keepAliveIdle).count());
  settings.keepaliveinterval =
      static_cast<ULONG>(std::chrono::milliseconds(timeouts.keepAliveInterval).count());
  DWORD returned = 0;
  if (::WSAIoctl(ToSocket(connection), SIO_KEEPALIVE_VALS, &settings, sizeof settings, nullptr, 0,
                 &returned, nullptr, nullptr) != 0) {
    return SysStatus{LastSocketError()};
  }
  return SysStatus{};
}

SysStatus CheckPeerAnswers(const FileDescriptor& /*connection*/) { return SysStatus{}; }

}  // namespace zv
