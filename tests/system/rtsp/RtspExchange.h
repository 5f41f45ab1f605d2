// A plain RTSP client for the tests that need to say exactly what is sent: one TCP connection to
// 127.0.0.1, requests written by hand, responses read to their end. Real clients (ffmpeg,
// GStreamer) are used for everything else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/Loopback.h"

namespace zv::test {

struct RtspResponse {
  bool complete = false;  // false when the connection ended or timed out first
  int status = 0;
  std::string head;
  std::string body;
};

class RtspExchange {
 public:
  explicit RtspExchange(std::uint16_t port);

  [[nodiscard]] bool Connected() const { return client_.Connected(); }
  [[nodiscard]] LoopbackClient& Client() { return client_; }

  // Sends `method` for the server's `path` with the next CSeq and `fields` (each ending with
  // CR LF), and reads its response.
  RtspResponse Request(std::string_view method, std::string_view path,
                       std::string_view fields = {});

  // Reads one response: the status line, the fields and a body of Content-Length; interleaved
  // packets before it are read and dropped.
  RtspResponse ReadResponse();

  // The URL of `path` on this server.
  [[nodiscard]] std::string Url(std::string_view path) const;

 private:
  // The interleaved packets a response may come behind, at most: about half a minute of frames.
  static constexpr int kMaxInterleavedSkipped = 20000;
  std::uint16_t port_;
  LoopbackClient client_;
  int sequence_ = 0;
};

// The value of the field `name` (case as sent) in a response head; empty if it has none.
std::string FieldOf(const std::string& head, std::string_view name);

}  // namespace zv::test
