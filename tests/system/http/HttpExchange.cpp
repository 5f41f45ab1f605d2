/*
 * Builds request heads, carries one request over a loopback socket and splits the bytes that come
 * back into head, body and status. Exchange collects until the close, the time limit or an error,
 * then parses whatever arrived, so a response cut short can still show its head and status beside
 * the problem. ParseResponse does the same parsing on bytes obtained elsewhere.
 */
#include "tests/system/http/HttpExchange.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "testing/HttpHead.h"
#include "testing/StreamReader.h"
#include "tests/support/Loopback.h"

namespace zv::test {
namespace {

// Splits what came into head and body, and reads the status code; a problem found while
// reading stays.
void Parse(const std::string& received, HttpResponse& response) {
  StreamReader reader(StreamStart::Response);
  const StreamReader::Step step = reader.Feed(received);
  if (step.event != StreamReader::Event::ResponseHead) {
    response.body = received;
    if (response.problem.empty()) {
      response.problem = reader.Error() == StreamError::HeadTooLong
                             ? "the response head is longer than any the server sends"
                             : "the response head never ended";
    }
    return;
  }
  // The consumed count includes the empty line: of 50 bytes with a 40-byte head, the last 10
  // become the body.
  response.head = received.substr(0, step.consumed);
  response.body = received.substr(step.consumed);
  const std::optional<std::string_view> statusLine = HeadLines(response.head).Next();
  const std::optional<StatusLine> status = statusLine ? SplitStatusLine(*statusLine) : std::nullopt;
  // Another version, such as HTTP/1.0, leaves the status at 0, as does a line that cannot be
  // split.
  if (status && status->version == "HTTP/1.1") response.status = status->status;
}

}  // namespace

std::optional<std::string> HttpResponse::Field(std::string_view name) const {
  const std::optional<std::string_view> value = ResponseField(head, name);
  if (!value) return std::nullopt;
  return std::string(*value);
}

bool HttpResponse::BodyMatchesLength() const {
  const std::optional<std::string_view> length = ResponseField(head, "Content-Length");
  const std::optional<std::uint64_t> declared = length ? DecimalValue(*length) : std::nullopt;
  // Without a usable length this is false, even for an empty body.
  return declared && *declared == body.size();
}

HttpResponse ParseResponse(const std::string& received) {
  HttpResponse response;
  Parse(received, response);
  return response;
}

std::string RequestHead(std::string_view method, std::string_view path, std::string_view fields) {
  std::string head(method);
  head += ' ';
  head += path;
  head += " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  head += fields;
  // Closes the head. A field without its own CR LF would use this one up and leave the head
  // unended.
  head += "\r\n";
  return head;
}

HttpResponse Exchange(std::uint16_t port, std::string_view request,
                      std::chrono::milliseconds limit) {
  HttpResponse response;
  LoopbackClient client(port);
  if (!client.Connected()) {
    response.problem = "no connection";
    return response;
  }
  if (!client.SendAll(request)) {
    response.problem = "the request could not be sent whole";
    return response;
  }
  // One deadline covers all the reading, so a server that trickles bytes cannot extend it.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string received;
  char chunk[16384];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{client.Socket().Get(), POLLIN, 0};
    // Clamped to 0 because poll takes a negative time as no limit at all.
    const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (polled == 0) {
      response.problem = "no close within the time limit";
      break;
    }
    if (polled < 0 && errno == EINTR) continue;
    // A failed poll skips the read and shares its error path, with errno still set by poll.
    const ssize_t got = polled < 0 ? -1 : ::recv(client.Socket().Get(), chunk, sizeof chunk, 0);
    if (got == 0) break;
    if (got < 0) {
      response.problem = "receive failed: " + std::system_category().message(errno);
      break;
    }
    received.append(chunk, static_cast<std::size_t>(got));
  }
  Parse(received, response);
  return response;
}

}  // namespace zv::test
