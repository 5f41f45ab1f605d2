// How the server notices a peer that vanished without a word (a pulled cable, a crashed NAT):
// no FIN or RST ever comes, so without a watch its worker would wait on it, and hold its thread
// and memory, for as long as the kernel keeps retransmitting (a quarter of an hour or more).
//
// A peer is taken for gone once it has acknowledged nothing for as long as the keep-alive allows
// an idle connection to stay silent (PeerTimeouts::Silence), while the kernel is waiting for an
// answer from it: data sent and not acknowledged, or two window probes in a row unanswered.
// - An idle connection (a paced stream between frames) is probed by the kernel's keep-alive,
//   which ends it by itself once its probes go unanswered.
// - A busy one needs no probes: every segment sent calls for an acknowledgement. Waits for the
//   socket look at the peer once per check interval (kPeerCheckInterval).
// - A reader that merely stopped reading keeps its window at zero and answers every window
//   probe, so it is never taken for gone, however long it waits.
//
// TCP_USER_TIMEOUT is deliberately not used: Linux applies it to window probes too, and ends a
// connection whose window has stayed at zero that long even though the peer answers every probe,
// which would cut off a live client that has only paused.
#pragma once

#include <chrono>

#include "core/Constants.h"
#include "core/Error.h"
#include "net/FileDescriptor.h"

namespace zv {

struct PeerTimeouts {
  std::chrono::seconds keepAliveIdle = kKeepAliveIdle;
  std::chrono::seconds keepAliveInterval = kKeepAliveInterval;
  int keepAliveProbes = kKeepAliveProbes;

  // How long a peer may stay silent while an answer is due: what the keep-alive waits before
  // it gives up on an idle connection.
  [[nodiscard]] constexpr std::chrono::seconds Silence() const {
    return keepAliveIdle + keepAliveInterval * keepAliveProbes;
  }
};

// Turns on the keep-alive with `timeouts` and makes blocking sends on the connection wake once
// per check interval, so that they can look at the peer. The limits are kept in the socket
// itself, where CheckPeerAnswers finds them.
SysStatus WatchPeer(const FileDescriptor& connection, const PeerTimeouts& timeouts);

// Called when a wait on the connection has lasted a check interval. Succeeds while the peer
// answers, and always for a connection that is not watched. Once the peer is taken for gone, it
// shuts the connection down, so that every later call on it fails at once, and returns
// ETIMEDOUT.
SysStatus CheckPeerAnswers(const FileDescriptor& connection);

}  // namespace zv
