// One request and its response over a raw loopback socket, read to the server's close: what a
// test needs to see every byte of a response, and how the connection ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::test {

// The exact credentials the tests use, user "user" with password "pass", as an Authorization
// field value.
inline constexpr std::string_view kGoodAuthorization = "Basic dXNlcjpwYXNz";

struct HttpResponse {
  // Empty when the server closed the connection in order after its response; otherwise what
  // went wrong: a reset, a time-out, a head that never ended.
  std::string problem;
  std::string head;  // the status line and fields, up to and including the empty line
  std::string body;  // every byte after the head, up to the close
  int status = 0;    // from the status line; 0 if there is none

  // The value of the first field named `name` (any case), without surrounding blanks.
  [[nodiscard]] std::optional<std::string> Field(std::string_view name) const;
  // Whether the body holds exactly the bytes that Content-Length announces.
  [[nodiscard]] bool BodyMatchesLength() const;
};

// Splits the bytes of a whole response, as read to the close, into head and body.
HttpResponse ParseResponse(const std::string& received);

// A request head: "METHOD PATH HTTP/1.1", a Host field, `fields` (whole lines, each ending in
// CR LF) and the empty line.
std::string RequestHead(std::string_view method, std::string_view path,
                        std::string_view fields = {});

// Connects to 127.0.0.1:`port`, sends all of `request` (perhaps nothing) before reading
// anything, then reads until the server closes the connection or `limit` has passed.
HttpResponse Exchange(std::uint16_t port, std::string_view request,
                      std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace zv::test
