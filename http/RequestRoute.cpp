#include "http/RequestRoute.h"

#include <utility>

#include "auth/LoginGuard.h"

namespace zv {
namespace {

Route StatusRoute(HttpStatus status, Body body = Body::Sent) {
  Route route;
  route.answer = Answer::Status;
  route.body = body;
  route.status = status;
  return route;
}

Route PictureRoute(Answer answer, Body body) {
  Route route;
  route.answer = answer;
  route.body = body;
  return route;
}

}  // namespace

Route RouteRequest(RequestEnd end, const RequestHead& head, const HttpFeatures& features,
                   const Requester& requester) {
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
  if (features.logins) {
    const std::string* authorization = head.Field("Authorization");
    if (authorization == nullptr) return StatusRoute(HttpStatus::Unauthorized, body);
    LoginCheck check = features.logins->Check(*authorization, requester.address, requester.gone);
    switch (check.verdict) {
      case LoginVerdict::Accepted:
        break;
      case LoginVerdict::Refused: {
        Route refused = StatusRoute(HttpStatus::Unauthorized, body);
        refused.failedUser = std::move(check.user);
        return refused;
      }
      case LoginVerdict::Busy:
        // Not a wrong password: a 401 would make a browser ask its user again, and forget
        // credentials that were right.
        return StatusRoute(HttpStatus::ServiceUnavailable, body);
      case LoginVerdict::ClientGone:
        return {};
    }
  }
  if (!features.snapshotPath.empty() && head.path == features.snapshotPath) {
    return PictureRoute(Answer::Snapshot, body);
  }
  return PictureRoute(Answer::Stream, body);
}

}  // namespace zv
