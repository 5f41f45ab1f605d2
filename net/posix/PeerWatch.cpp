#include "net/PeerWatch.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

namespace zv {
namespace {

SysStatus SetInt(const FileDescriptor& socket, int level, int name, int value) {
  if (::setsockopt(socket.Get(), level, name, &value, sizeof value) != 0) return SysStatus{errno};
  return SysStatus{};
}

bool GetInt(const FileDescriptor& socket, int level, int name, int& value) {
  socklen_t length = sizeof value;
  return ::getsockopt(socket.Get(), level, name, &value, &length) == 0;
}

// The keep-alive's limits as set on the socket; nothing if it is off (not watched).
bool WatchedSilence(const FileDescriptor& socket, std::chrono::milliseconds& silence) {
  int on = 0;
  int idle = 0;
  int interval = 0;
  int probes = 0;
  if (!GetInt(socket, SOL_SOCKET, SO_KEEPALIVE, on) || on == 0) return false;
  if (!GetInt(socket, IPPROTO_TCP, TCP_KEEPIDLE, idle) ||
      !GetInt(socket, IPPROTO_TCP, TCP_KEEPINTVL, interval) ||
      !GetInt(socket, IPPROTO_TCP, TCP_KEEPCNT, probes)) {
    return false;
  }
  silence = std::chrono::seconds(idle) + std::chrono::seconds(interval) * probes;
  return true;
}

}  // namespace

SysStatus WatchPeer(const FileDescriptor& connection, const PeerTimeouts& timeouts) {
  for (const SysStatus& status :
       {SetInt(connection, SOL_SOCKET, SO_KEEPALIVE, 1),
        SetInt(connection, IPPROTO_TCP, TCP_KEEPIDLE,
               static_cast<int>(timeouts.keepAliveIdle.count())),
        SetInt(connection, IPPROTO_TCP, TCP_KEEPINTVL,
               static_cast<int>(timeouts.keepAliveInterval.count())),
        SetInt(connection, IPPROTO_TCP, TCP_KEEPCNT, timeouts.keepAliveProbes)}) {
    if (!status.ok()) return status;
  }
  timeval slice{};
  slice.tv_sec = static_cast<time_t>(kPeerCheckInterval.count() / 1000);
  slice.tv_usec = static_cast<suseconds_t>(kPeerCheckInterval.count() % 1000 * 1000);
  if (::setsockopt(connection.Get(), SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice) != 0) {
    return SysStatus{errno};
  }
  return SysStatus{};
}

SysStatus CheckPeerAnswers(const FileDescriptor& connection) {
  std::chrono::milliseconds silence{};
  if (!WatchedSilence(connection, silence)) return SysStatus{};
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(connection.Get(), IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
    return SysStatus{};
  }
  // A live peer acknowledges data within a round trip. A window probe is answered as fast, and
  // the count of unanswered ones starts again from zero with every answer; one may be on its
  // way at any moment, so it takes two.
  const bool answerDue = info.tcpi_unacked > 0 || info.tcpi_probes >= 2;
  if (!answerDue || std::chrono::milliseconds(info.tcpi_last_ack_recv) < silence) {
    return SysStatus{};
  }
  ::shutdown(connection.Get(), SHUT_RDWR);
  return SysStatus{ETIMEDOUT};
}

}  // namespace zv
