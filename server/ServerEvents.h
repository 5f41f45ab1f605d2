// What the listener and its workers tell about the connections they serve, for the log and the
// metrics. The listener and every worker call it from their own threads, at once: an
// implementation must be safe for that. This one does nothing, which is what the program does
// without the options that log or count.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/Socket.h"

namespace zv {

// How a connection ended: the peer closed it, reset it, or fell silent and was given up; or the
// server refused it before serving it.
enum class ConnectionEnd { Closed, Reset, Vanished, Refused };

// Why a connection was refused before any worker took it.
enum class Refusal { MaxClients, MaxClientsPerAddress };

// One connection, told once when it has ended.
struct ConnectionSummary {
  Endpoint peer;
  // The request line when the request was read; empty when it was not.
  std::string requestLine;
  // The status of the answer other than a stream or snapshot; nothing for those.
  std::optional<int> status;
  std::int64_t frames = 0;
  std::int64_t bytes = 0;
  std::chrono::steady_clock::duration duration{};
  ConnectionEnd end = ConnectionEnd::Closed;
};

class ServerEvents {
 public:
  virtual ~ServerEvents() = default;

  virtual void ConnectionStarted(const Endpoint& /*peer*/) {}
  virtual void ConnectionEnded(const ConnectionSummary& /*summary*/) {}
  virtual void ConnectionRefused(const Endpoint& /*peer*/, Refusal /*reason*/) {}
  // Credentials given and refused; `user` as the client sent it, never the password.
  virtual void LoginFailed(const Endpoint& /*peer*/, std::string_view /*user*/) {}
  // The first frame of a stream has been handed to the socket, `latency` after the accept.
  virtual void FirstFrameSent(std::chrono::steady_clock::duration /*latency*/) {}
};

}  // namespace zv
