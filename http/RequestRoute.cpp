#include "http/RequestRoute.h"

#include "auth/Credentials.h"

namespace zv {
namespace {

Route StatusRoute(HttpStatus status, Body body = Body::Sent) {
  return {Answer::Status, body, status};
}

}  // namespace

Route RouteRequest(RequestEnd end, const RequestHead& head, const HttpFeatures& features) {
  switch (end) {
    case RequestEnd::Closed:
      return {};
    case RequestEnd::Malformed:
      return StatusRoute(HttpStatus::BadRequest);
    case RequestEnd::TooLarge:
      return StatusRoute(HttpStatus::HeaderFieldsTooLarge);
    case RequestEnd::TimedOut:
      return StatusRoute(HttpStatus::RequestTimeout);
    case RequestEnd::Complete:
      break;
  }
  // The answer to HEAD is that to GET without its body, refusals included.
  const Body body = head.method == "HEAD" ? Body::Omitted : Body::Sent;
  // A request line without a version (HTTP/0.9's form) is no HTTP/1.x request; a later major
  // version in HTTP/1.x's form is one this server does not speak.
  if (head.versionMajor == 0) return StatusRoute(HttpStatus::BadRequest, body);
  if (head.versionMajor != 1) return StatusRoute(HttpStatus::VersionNotSupported, body);
  // A browser's preflight carries no credentials, so it is answered before they are asked for.
  if (head.method == "OPTIONS") return StatusRoute(HttpStatus::NoContent);
  if (head.method != "GET" && body == Body::Sent) {
    return StatusRoute(HttpStatus::MethodNotAllowed);
  }
  if (features.credentials) {
    const std::string* authorization = head.Field("Authorization");
    if (authorization == nullptr || !features.credentials->Accept(*authorization)) {
      return StatusRoute(HttpStatus::Unauthorized, body);
    }
  }
  if (!features.snapshotPath.empty() && head.path == features.snapshotPath) {
    return {Answer::Snapshot, body, HttpStatus::BadRequest};
  }
  return {Answer::Stream, body, HttpStatus::BadRequest};
}

}  // namespace zv
