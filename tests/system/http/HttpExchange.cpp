#include "tests/system/http/HttpExchange.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "tests/support/Loopback.h"

namespace zv::test {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Splits what came into head and body, and reads the status code; a problem found while
// reading stays.
void Parse(const std::string& received, HttpResponse& response) {
  const std::size_t end = received.find("\r\n\r\n");
  if (end == std::string::npos) {
    response.body = received;
    if (response.problem.empty()) response.problem = "the response head never ended";
    return;
  }
  response.head = received.substr(0, end + 4);
  response.body = received.substr(end + 4);
  constexpr std::string_view kVersion = "HTTP/1.1 ";
  if (response.head.starts_with(kVersion) && response.head.size() > kVersion.size() + 3) {
    const std::string code = response.head.substr(kVersion.size(), 3);
    if (std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      response.status = std::stoi(code);
    }
  }
}

}  // namespace

std::optional<std::string> HttpResponse::Field(std::string_view name) const {
  std::string_view rest(head);
  // The status line is not a field.
  rest.remove_prefix(std::min(rest.size(), rest.find("\r\n") + 2));
  while (!rest.empty()) {
    const std::size_t lineEnd = rest.find("\r\n");
    const std::string_view line = rest.substr(0, lineEnd);
    rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 2);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && SameName(line.substr(0, colon), name)) {
      return std::string(Trimmed(line.substr(colon + 1)));
    }
  }
  return std::nullopt;
}

bool HttpResponse::BodyMatchesLength() const {
  const std::optional<std::string> length = Field("Content-Length");
  return length && !length->empty() &&
         std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         std::stoul(*length) == body.size();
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
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string received;
  char chunk[16384];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{client.Socket().Get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (polled == 0) {
      response.problem = "no close within the time limit";
      break;
    }
    if (polled < 0 && errno == EINTR) continue;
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
