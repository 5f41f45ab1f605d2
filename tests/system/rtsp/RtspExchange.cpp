/*
 * Sends RTSP requests as text over one connection and reads each reply before returning. Request
 * numbers and sends, then leaves the reply to ReadResponse, which fills its result as it reads, so
 * a failed read returns what was gathered with complete still false. FieldOf searches the
 * collected head, whose lines keep their CR LF.
 */
#include "tests/system/rtsp/RtspExchange.h"

#include <cstdlib>

namespace zv::test {

RtspExchange::RtspExchange(std::uint16_t port) : port_(port), client_(port) {}

std::string RtspExchange::Url(std::string_view path) const {
  return "rtsp://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

RtspResponse RtspExchange::Request(std::string_view method, std::string_view path,
                                   std::string_view fields) {
  // The count rises before use, so the first request carries CSeq 1; the last CR LF is the blank
  // line ending the head.
  const std::string request = std::string(method) + " " + Url(path) +
                              " RTSP/1.0\r\nCSeq: " + std::to_string(++sequence_) + "\r\n" +
                              std::string(fields) + "\r\n";
  if (!client_.SendAll(request)) return {};
  return ReadResponse();
}

RtspResponse RtspExchange::ReadResponse() {
  RtspResponse response;
  std::string line;
  // After a PLAY over TCP, RTP and RTCP packets come interleaved ('$', the channel, a 16-bit
  // length), and a response may come behind some of them.
  std::string first;
  for (int skipped = 0;; ++skipped) {
    if (skipped > kMaxInterleavedSkipped || !client_.ReadExactly(1, first)) return response;
    if (first != "$") break;
    std::string header;
    std::string packet;
    if (!client_.ReadExactly(3, header)) return response;
    // High byte first, after the channel in header[0]: 0x05 0x78 gives 1400. The casts keep bytes
    // from 0x80 up from turning negative.
    const std::size_t length =
        (static_cast<std::uint8_t>(header[1]) << 8U) | static_cast<std::uint8_t>(header[2]);
    if (!client_.ReadExactly(length, packet)) return response;
  }
  if (!client_.ReadLine(line)) return response;
  // The byte read to tell a packet from a response starts the status line, so it goes back in
  // front.
  line = first + line;
  if (!line.starts_with("RTSP/1.0 ")) return response;
  response.status = static_cast<int>(std::strtol(line.c_str() + 9, nullptr, 10));
  response.head = line;
  for (;;) {
    if (!client_.ReadLine(line)) return response;
    response.head += line;
    if (line == "\r\n") break;
  }
  const std::string length = FieldOf(response.head, "Content-Length");
  if (!length.empty() &&
      !client_.ReadExactly(std::strtoul(length.c_str(), nullptr, 10), response.body)) {
    return response;
  }
  response.complete = true;
  return response;
}

std::string FieldOf(const std::string& head, std::string_view name) {
  // The leading CR LF ties the match to a line's start: "Length" is not found inside
  // "Content-Length".
  const std::string key = "\r\n" + std::string(name) + ": ";
  const std::size_t at = head.find(key);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + key.size();
  return head.substr(begin, head.find("\r\n", begin) - begin);
}

}  // namespace zv::test
