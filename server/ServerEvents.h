// What the listener and its workers tell about the connections they serve, for the log and the
// metrics. The listener and every worker call it from their own threads, at once: an
// implementation must be safe for that. This one does nothing, which is what the program does
// without the options that log or count.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/HttpRequestParser.h"
#include "net/Socket.h"

namespace zv {

// How a connection ended: the peer closed it, reset it, or fell silent and was given up; or the
// server refused it before serving it.
enum class ConnectionEnd { Closed, Reset, Vanished, Refused };

// How a connection ended, from the error of the send or receive that failed (0: none failed,
// the peer closed in order). A peer that had ended its side in order (a FIN) and then refused
// what still came makes the send fail with EPIPE, which is a close; a reset without that, or
// an abort, is a reset; a peer given up by the watch, or beyond an unreachable route, vanished.
ConnectionEnd ConnectionEndOf(int error);

// The request line of a head read whole, as the summary keeps it: "GET / HTTP/1.1".
std::string RequestLineOf(const RequestHead& head);

// What a connection was answered.
enum class ConnectionAnswer { None, Stream, Snapshot, Status };

// Why a connection was refused before any worker took it.
enum class Refusal { MaxClients, MaxClientsPerAddress };

// How a stream's frames travel: an HTTP connection's response, or an RTSP session's RTP, over UDP
// or interleaved in its RTSP connection (TCP).
enum class Transport { Http, RtspUdp, RtspTcp };
inline constexpr std::size_t kRtspTransportCount = 2;
// RtspUdp as 0 and RtspTcp as 1, for the counters kept by RTSP transport.
constexpr std::size_t RtspTransportIndex(Transport transport) {
  return transport == Transport::RtspTcp ? 1 : 0;
}

// One connection (or RTSP session), told once when it has ended.
struct ConnectionSummary {
  Endpoint peer;
  // The request line when the request was read; empty when it was not.
  std::string requestLine;
  ConnectionAnswer answer = ConnectionAnswer::None;
  // The status of the answer other than a stream or snapshot; nothing for those.
  std::optional<int> status;
  std::int64_t frames = 0;
  std::int64_t bytes = 0;
  std::chrono::steady_clock::duration duration{};
  ConnectionEnd end = ConnectionEnd::Closed;
  // The faults the connection was given (--fault), as "drop,corrupt"; empty: none.
  std::string faults;
  // An RTSP session's summary has no request line, answer or status.
  Transport transport = Transport::Http;
};

class ServerEvents {
 public:
  virtual ~ServerEvents() = default;

  // The listener listens on `port`; told once, before any connection.
  virtual void Listening(std::uint16_t /*port*/) {}
  virtual void ConnectionStarted(const Endpoint& /*peer*/) {}
  virtual void ConnectionEnded(const ConnectionSummary& /*summary*/) {}
  virtual void ConnectionRefused(const Endpoint& /*peer*/, Refusal /*reason*/) {}
  // Credentials given and refused; `user` as the client sent it, never the password.
  virtual void LoginFailed(const Endpoint& /*peer*/, std::string_view /*user*/) {}
  // The first frame of a stream has been handed to the socket, `latency` after the accept.
  virtual void FirstFrameSent(std::chrono::steady_clock::duration /*latency*/) {}
  // Frames and bytes a connection has handed to its socket since its last call: told about once
  // a second while it streams (kSentCountInterval) and once before ConnectionEnded, so that the
  // shared counters see no write per frame.
  virtual void Sent(std::int64_t /*frames*/, std::int64_t /*bytes*/) {}

  // An RTSP session's first frame is on its way to `peer` over `transport` (RtspUdp or
  // RtspTcp); its end is told by ConnectionEnded, with the transport in its summary.
  virtual void SessionStarted(const Endpoint& /*peer*/, Transport /*transport*/) {}
  // As Sent, for an RTSP session's frames.
  virtual void SessionSent(Transport /*transport*/, std::int64_t /*frames*/,
                           std::int64_t /*bytes*/) {}
};

}  // namespace zv
