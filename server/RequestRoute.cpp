#include "server/RequestRoute.h"

#include "auth/Credentials.h"

namespace zv {
namespace {

Route StatusRoute(HttpStatus status) { return {Answer::Status, Body::Sent, status}; }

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
  // A request line without a version (HTTP/0.9's form) is no HTTP/1.x request; a later major
  // version in HTTP/1.x's form is one this server does not speak.
  if (head.versionMajor == 0) return StatusRoute(HttpStatus::BadRequest);
  if (head.versionMajor != 1) return StatusRoute(HttpStatus::VersionNotSupported);
  // A browser's preflight carries no credentials, so it is answered before they are asked for.
  if (head.method == "OPTIONS") return StatusRoute(HttpStatus::NoContent);
  const bool headOnly = head.method == "HEAD";
  if (head.method != "GET" && !headOnly) return StatusRoute(HttpStatus::MethodNotAllowed);
  if (features.credentials) {
    const std::string* authorization = head.Field("Authorization");
    if (authorization == nullptr || !features.credentials->Accept(*authorization)) {
      return StatusRoute(HttpStatus::Unauthorized);
    }
  }
  const Body body = headOnly ? Body::Omitted : Body::Sent;
  if (!features.snapshotPath.empty() && head.path == features.snapshotPath) {
    return {Answer::Snapshot, body, HttpStatus::BadRequest};
  }
  return {Answer::Stream, body, HttpStatus::BadRequest};
}

}  // namespace zv
