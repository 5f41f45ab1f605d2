/*
 * Builds the header text of responses as strings and sends nothing itself. A stream is one
 * ResponseHead and then a PartHead before each JPEG; a snapshot has one SnapshotHead; an answer
 * without a picture is a whole StatusResponse. CommonFields yields the lines that depend on the
 * options: StatusResponse adds them itself, while ResponseHead and SnapshotHead take extra lines
 * from their caller. Those must be whole lines ending in CR LF, since the empty line that closes
 * the head comes straight after them.
 */
#include "http/WireFormat.h"

#include <cstdio>

#include "core/Constants.h"
#include "http/HttpFeatures.h"

namespace zv {
namespace {

constexpr std::string_view kStatusLine = "HTTP/1.1 200 OK\r\n";
constexpr std::string_view kServerField = "Server: Zembrox (Win32) Orbenta\r\n";
constexpr std::string_view kAllowedMethods = "GET, HEAD, OPTIONS";

std::string_view ReasonPhrase(HttpStatus status) {
  switch (status) {
    case HttpStatus::NoContent:
      return "No Content";
    case HttpStatus::BadRequest:
      return "Bad Request";
    case HttpStatus::Unauthorized:
      return "Unauthorized";
    case HttpStatus::MethodNotAllowed:
      return "Method Not Allowed";
    case HttpStatus::RequestTimeout:
      return "Request Timeout";
    case HttpStatus::HeaderFieldsTooLarge:
      return "Request Header Fields Too Large";
    case HttpStatus::ServiceUnavailable:
      return "Service Unavailable";
    case HttpStatus::VersionNotSupported:
      return "HTTP Version Not Supported";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, so a
  // compiler can warn when a new status lacks its phrase.
  return "Error";
}

// Seconds and microseconds, rounded down, also before 1970.
std::string UnixSeconds(std::chrono::system_clock::time_point time) {
  const auto micros =
      std::chrono::floor<std::chrono::microseconds>(time.time_since_epoch()).count();
  constexpr long long kMicrosPerSecond = 1'000'000;
  long long seconds = micros / kMicrosPerSecond;
  long long fraction = micros % kMicrosPerSecond;
  if (fraction < 0) {
    fraction += kMicrosPerSecond;
    --seconds;
  }
  // Large enough for any value: up to 20 characters of seconds, the point, six digits and the
  // terminating zero make 28, so `length` never exceeds what was written. The zero padding keeps
  // the fraction right: 2,000,005 microseconds give "2.000005".
  char text[48];
  const int length = std::snprintf(text, sizeof text, "%lld.%06lld", seconds, fraction);
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

std::string_view ResponseHead() {
  // PartHead writes its separators from kBoundary, while the head below repeats the name by hand.
  // A changed constant has to stop the build, or clients would look for a boundary that never
  // comes.
  static_assert(kBoundary == "myboundary", "the boundary below is spelled out");
  return "HTTP/1.1 200 OK\r\n"
         "Server: Zembrox (Win32) Orbenta\r\n"
         "Content-Type: multipart/x-mixed-replace; boundary=\"myboundary\"\r\n"
         "\r\n";
}

std::string ResponseHead(std::string_view extraFields) {
  std::string head(ResponseHead());
  // The head ends in two CR LF pairs. Two bytes before its end is the point between them, so the
  // new fields follow the last header line and the empty line stays last.
  head.insert(head.size() - 2, extraFields);
  return head;
}

std::string PartHead(PartPrefix prefix, std::size_t jpegLength,
                     const std::optional<PartStamp>& stamp) {
  std::string head;
  head.reserve(stamp ? 160 : 96);
  if (prefix == PartPrefix::CrLf) head += "\r\n";
  head += "--";
  head += kBoundary;
  head += "\r\nMotion-Event: 0\r\nContent-Type: image/jpeg\r\nContent-Length: ";
  // Counts the JPEG bytes alone: the CR LF after them belongs to the next part's boundary, which
  // is why that part is made with PartPrefix::CrLf.
  head += std::to_string(jpegLength);
  if (stamp) {
    head += "\r\nX-Timestamp: ";
    head += UnixSeconds(stamp->drawnAt);
    head += "\r\nX-Frame: ";
    head += std::to_string(stamp->frameNumber);
    if (!stamp->fault.empty()) {
      head += "\r\nX-Fault: ";
      head += stamp->fault;
    }
  }
  head += "\r\n\r\n";
  return head;
}

std::string CommonFields(const HttpFeatures& features) {
  if (features.corsOrigin.empty()) return {};
  std::string fields = "Access-Control-Allow-Origin: " + features.corsOrigin + "\r\n";
  // A page of a named origin may then send its credentials along; "*" never allows that.
  if (features.logins && features.corsOrigin != "*") {
    fields += "Access-Control-Allow-Credentials: true\r\n";
  }
  return fields;
}

std::string SnapshotHead(std::size_t jpegLength, std::string_view extraFields) {
  std::string head(kStatusLine);
  head += kServerField;
  head += "Content-Type: image/jpeg\r\nContent-Length: ";
  head += std::to_string(jpegLength);
  head += "\r\nCache-Control: no-store\r\nConnection: close\r\n";
  head += extraFields;
  head += "\r\n";
  return head;
}

std::string StatusResponse(HttpStatus status, const HttpFeatures& features, Body body) {
  const std::string_view reason = ReasonPhrase(status);
  const std::string code = std::to_string(static_cast<int>(status));
  std::string response = "HTTP/1.1 " + code + " " + std::string(reason) + "\r\n";
  response += kServerField;
  switch (status) {
    case HttpStatus::Unauthorized:
      response += "WWW-Authenticate: Basic realm=\"" + std::string(kAuthRealm) + "\"\r\n";
      break;
    case HttpStatus::NoContent:
    case HttpStatus::MethodNotAllowed:
      response += "Allow: " + std::string(kAllowedMethods) + "\r\n";
      break;
    case HttpStatus::ServiceUnavailable:
      response += "Retry-After: " + std::to_string(kBusyRetryAfter.count()) + "\r\n";
      break;
    default:
      break;
  }
  response += CommonFields(features);
  if (status == HttpStatus::NoContent) {
    // The answer to a browser's preflight: which requests its page may make.
    if (!features.corsOrigin.empty()) {
      response += "Access-Control-Allow-Methods: " + std::string(kAllowedMethods) + "\r\n";
      response += "Access-Control-Allow-Headers: Authorization\r\n";
      response += "Access-Control-Max-Age: 600\r\n";
    }
    // A 204 has no body by definition, so it goes out without Content-Length, and `body` is not
    // consulted.
    response += "Connection: close\r\n\r\n";
    return response;
  }
  if (status == HttpStatus::ServiceUnavailable) {
    response += "Content-Length: 0\r\nConnection: close\r\n\r\n";
    return response;
  }
  const std::string text = code + " " + std::string(reason) + "\n";
  response += "Content-Type: text/plain; charset=utf-8\r\nContent-Length: ";
  response += std::to_string(text.size());
  response += "\r\nConnection: close\r\n\r\n";
  // Content-Length counts the text even when it is left out, because the answer to HEAD shows the
  // length GET would get: for 400, "400 Bad Request\n" makes 16.
  if (body == Body::Sent) response += text;
  return response;
}

}  // namespace zv
