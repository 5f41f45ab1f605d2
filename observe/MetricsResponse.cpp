/*
 * Turns the outcome of reading a request into the full bytes of its answer. MetricsResponse picks
 * the status, and both its refusals and its success go through Response, which alone lays out the
 * header.
 */
#include "observe/MetricsResponse.h"

#include "observe/MetricsExposition.h"

namespace zv {
namespace {

// The extra fields must be whole lines, each ending in CRLF, because the Connection line follows
// them directly.
std::string Response(std::string_view statusLine, std::string_view contentType,
                     std::string_view extraFields, std::string_view body, Body sent) {
  std::string out = "HTTP/1.1 ";
  out += statusLine;
  out += "\r\nContent-Type: ";
  out += contentType;
  // The length is the body's even when the body is left out, as HTTP lets HEAD report what GET
  // would send.
  out += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  out += extraFields;
  out += "Connection: close\r\n\r\n";
  if (sent == Body::Sent) out += body;
  return out;
}

std::string Refusal(std::string_view statusLine, std::string_view extraFields = {},
                    Body sent = Body::Sent) {
  // The body repeats the status's words, after its number.
  const std::string body = std::string(statusLine.substr(statusLine.find(' ') + 1)) + "\n";
  return Response(statusLine, "text/plain; charset=utf-8", extraFields, body, sent);
}

}  // namespace

std::string MetricsResponse(RequestEnd end, const RequestHead& head, std::string_view exposition) {
  switch (end) {
    case RequestEnd::Closed:
      return {};
    case RequestEnd::Malformed:
      return Refusal("400 Bad Request");
    case RequestEnd::TooLarge:
      return Refusal("431 Request Header Fields Too Large");
    case RequestEnd::TimedOut:
      return Refusal("408 Request Timeout");
    case RequestEnd::Complete:
      break;
  }
  const Body sent = head.method == "HEAD" ? Body::Omitted : Body::Sent;
  // The first failing test decides: version, then method, then path.
  if (head.versionMajor != 1) return Refusal("505 HTTP Version Not Supported");
  if (head.method != "GET" && head.method != "HEAD") {
    return Refusal("405 Method Not Allowed", "Allow: GET, HEAD\r\n");
  }
  if (head.path != kMetricsPath) return Refusal("404 Not Found", {}, sent);
  return Response("200 OK", kExpositionContentType, {}, exposition, sent);
}

}  // namespace zv
