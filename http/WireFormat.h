// The bytes of the stream, apart from any socket: the response head, sent once, and the head
// of each JPEG part; and, for the HTTP options, the other responses a connection may get.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

struct HttpFeatures;

// What goes in front of a part's boundary line: nothing before the first part, CR LF before
// every later one, where it ends the previous part's body.
enum class PartPrefix { None, CrLf };

std::string_view ResponseHead();

// The stream's response head with `extraFields` (whole header lines, each ending in CR LF)
// before the empty line; with none it is ResponseHead().
std::string ResponseHead(std::string_view extraFields);

// When a part's frame was drawn, and its number as drawn on it.
struct PartStamp {
  std::chrono::system_clock::time_point drawnAt;
  std::int32_t frameNumber;
  // The fault done to the part (--fault), as "corrupt", "truncate" or "freeze"; empty: none.
  std::string_view fault;
};

// The part head for a JPEG of `jpegLength` bytes, up to and including the empty line after
// which the JPEG bytes follow. A stamp adds X-Timestamp (seconds since the Unix epoch, with
// microseconds) and X-Frame after Content-Length, and X-Fault after them when the part was
// damaged or repeated on purpose.
std::string PartHead(PartPrefix prefix, std::size_t jpegLength,
                     const std::optional<PartStamp>& stamp = std::nullopt);

// The header lines every response of a connection carries for the options: the CORS origin.
// Empty without options.
std::string CommonFields(const HttpFeatures& features);

// The head of a single JPEG of `jpegLength` bytes, for a snapshot.
std::string SnapshotHead(std::size_t jpegLength, std::string_view extraFields);

// HEAD gets the head of what GET would get, and no body.
enum class Body { Sent, Omitted };

// The responses that end a connection without a picture. Each is complete: status line,
// fields, and a short text body where the status allows one. 503, for a client over a
// connection limit, is sent before its request is read, so it has no body (whether the request
// was HEAD is not known) and says when to try again (Retry-After); the same answer tells a
// client that the password checks are too busy to take its credentials now.
enum class HttpStatus {
  NoContent = 204,
  BadRequest = 400,
  Unauthorized = 401,
  MethodNotAllowed = 405,
  RequestTimeout = 408,
  HeaderFieldsTooLarge = 431,
  ServiceUnavailable = 503,
  VersionNotSupported = 505,
};
std::string StatusResponse(HttpStatus status, const HttpFeatures& features, Body body = Body::Sent);

}  // namespace zv
