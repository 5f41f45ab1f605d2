#include "fuzz/RequestHeadCheck.h"

#include <http_parser.h>

#include <algorithm>
#include <string_view>

#include "auth/LoginGuard.h"
#include "core/Constants.h"
#include "fuzz/FuzzCredentials.h"
#include "fuzz/PieceSplit.h"
#include "fuzz/ResponseParts.h"
#include "http/WireFormat.h"

namespace zv {
namespace {

constexpr std::string_view kSnapshotPath = "/snapshot.jpg";
constexpr std::string_view kNamedOrigin = "https://viewer.example";
constexpr std::string_view kAnyOrigin = "*";
// Any JPEG length will do; the snapshot head must announce exactly this one.
constexpr std::size_t kSnapshotBytes = 34567;

std::string_view StateName(HeadAssembly state) {
  switch (state) {
    case HeadAssembly::Incomplete:
      return "incomplete";
    case HeadAssembly::Complete:
      return "complete";
    case HeadAssembly::Malformed:
      return "malformed";
    case HeadAssembly::TooLarge:
      return "too large";
  }
  return "?";
}

// What the worker makes of it once the client has sent everything and closed.
RequestEnd EndOf(HeadAssembly state) {
  switch (state) {
    case HeadAssembly::Complete:
      return RequestEnd::Complete;
    case HeadAssembly::Malformed:
      return RequestEnd::Malformed;
    case HeadAssembly::TooLarge:
      return RequestEnd::TooLarge;
    case HeadAssembly::Incomplete:
      break;
  }
  return RequestEnd::Closed;
}

// The password check without the back-off: the fuzzer sends wrong passwords by the million from
// one address, and each would otherwise wait longer than the one before.
std::shared_ptr<LoginGuard> FuzzLogins(std::shared_ptr<const Credentials> credentials) {
  LoginLimits limits;
  limits.backoff.first = std::chrono::milliseconds(0);
  return std::make_shared<LoginGuard>(std::move(credentials), limits);
}

HttpFeatures MakeFeatures(std::string snapshotPath, std::shared_ptr<LoginGuard> logins,
                          std::string corsOrigin, PartStamps stamps) {
  HttpFeatures features;
  features.snapshotPath = std::move(snapshotPath);
  features.logins = std::move(logins);
  features.corsOrigin = std::move(corsOrigin);
  features.stamps = stamps;
  return features;
}

bool KnownMethod(std::string_view method) {
  constexpr unsigned kMethodCodes = 256;
  for (unsigned code = 0; code < kMethodCodes; ++code) {
    const std::string_view name = http_method_str(static_cast<http_method>(code));
    if (name == "<unknown>") break;
    if (name == method) return true;
  }
  return false;
}

std::string HeadProblem(const RequestHead& head, std::string_view sent) {
  if (!KnownMethod(head.method)) return "unknown method " + head.method;
  const std::string_view line = sent.substr(std::min(sent.find_first_not_of("\r\n"), sent.size()));
  if (!line.starts_with(head.method + " ")) return "the request does not start with its method";
  if (head.target.empty() || sent.find(head.target) == sent.npos) {
    return "the target is not a piece of what was sent";
  }
  if (head.target.find(head.path) == head.target.npos) return "the path is not in the target";
  // Anything the head keeps may one day be echoed in a response or a log line; a line break or
  // NUL in it would then split or cut that line.
  constexpr std::string_view kBreaks("\r\n\0", 3);
  if (head.target.find_first_of(kBreaks) != head.target.npos)
    return "a line break or NUL in the target";
  for (const HeaderField& field : head.fields) {
    if (field.name.empty()) return "a field without a name";
    if ((field.name + field.value).find_first_of(kBreaks) != std::string::npos) {
      return "a line break or NUL in the field " + field.name;
    }
  }
  std::size_t kept = head.method.size() + head.target.size();
  for (const HeaderField& field : head.fields) kept += field.name.size() + field.value.size();
  if (kept > std::min(sent.size(), kRequestHeadLimitBytes)) {
    return "the head keeps more bytes than were read";
  }
  return {};
}

bool SameHead(const RequestHead& a, const RequestHead& b) {
  const auto sameField = [](const HeaderField& x, const HeaderField& y) {
    return x.name == y.name && x.value == y.value;
  };
  return a.method == b.method && a.target == b.target && a.path == b.path &&
         a.versionMajor == b.versionMajor && a.versionMinor == b.versionMinor &&
         std::equal(a.fields.begin(), a.fields.end(), b.fields.begin(), b.fields.end(), sameField);
}

std::string RouteProblem(RequestEnd end, const RequestHead& head, const HttpFeatures& features,
                         const Route& route) {
  if ((route.answer == Answer::Nothing) != (end == RequestEnd::Closed)) {
    return "nothing is answered but to a client that closed";
  }
  const bool picture = route.answer == Answer::Stream || route.answer == Answer::Snapshot;
  if (end != RequestEnd::Complete) {
    if (picture) return "a picture for a head that is not complete";
    return {};
  }
  const bool get = head.method == "GET";
  const bool headOnly = head.method == "HEAD";
  const std::string* authorization = head.Field("Authorization");
  if (picture) {
    if (!get && !headOnly) return "a picture for " + head.method;
    if (head.versionMajor != 1) return "a picture for a version other than 1.x";
    if ((route.body == Body::Omitted) != headOnly) return "a body for HEAD, or none for GET";
    if (features.logins && authorization == nullptr) {
      return "a picture without credentials";
    }
    if (route.answer == Answer::Snapshot && head.path != features.snapshotPath) {
      return "a snapshot for another path";
    }
  }
  const bool refusedLogin = route.answer == Answer::Status &&
                            route.status == HttpStatus::Unauthorized && authorization != nullptr;
  if (route.failedUser.has_value() != refusedLogin) {
    return "a failed login told otherwise than for refused credentials";
  }
  // The password follows the first ':' of the decoded credentials: a user name never holds one.
  if (route.failedUser && route.failedUser->find(':') != std::string::npos) {
    return "the failed login's user name holds a password";
  }
  const bool accepted =
      !features.logins || (authorization != nullptr && *authorization == kFuzzAuthorization);
  if (get && head.versionMajor == 1 && accepted && !picture) {
    return "no picture for an accepted GET";
  }
  return {};
}

std::string AnswerProblem(const Route& route, const HttpFeatures& features) {
  const std::string fields = CommonFields(features);
  std::string response;
  BodyFollows bodyFollows = BodyFollows::Later;
  switch (route.answer) {
    case Answer::Nothing:
      return {};
    case Answer::Stream:
      response = ResponseHead(fields);
      break;
    case Answer::Snapshot:
      response = SnapshotHead(kSnapshotBytes, fields);
      break;
    case Answer::Status:
      response = StatusResponse(route.status, features, route.body);
      if (route.body == Body::Sent) bodyFollows = BodyFollows::WithHead;
      break;
  }
  const ResponseParts parts = ReadResponse(response, bodyFollows);
  if (!parts.problem.empty()) return "response: " + parts.problem;
  const int expected = route.answer == Answer::Status ? static_cast<int>(route.status) : 200;
  if (parts.status != expected) return "response status " + std::to_string(parts.status);
  const std::string_view* origin = parts.Field("Access-Control-Allow-Origin");
  if (features.corsOrigin.empty() ? origin != nullptr
                                  : (origin == nullptr || *origin != features.corsOrigin)) {
    return "response: Access-Control-Allow-Origin does not say the configured origin";
  }
  const std::string_view* length = parts.Field("Content-Length");
  if (route.answer == Answer::Snapshot &&
      (length == nullptr || *length != std::to_string(kSnapshotBytes))) {
    return "snapshot: Content-Length is not the JPEG's";
  }
  if (route.answer == Answer::Status && route.status == HttpStatus::NoContent &&
      (length != nullptr || !parts.body.empty())) {
    return "204 with a body";
  }
  return {};
}

}  // namespace

RequestHeadCheck::RequestHeadCheck(std::vector<HttpFeatures> features)
    : features_(std::move(features)) {}

Result<std::unique_ptr<RequestHeadCheck>> RequestHeadCheck::Make() {
  const Result<std::shared_ptr<const Credentials>> loaded = LoadFuzzCredentials();
  if (!loaded.ok()) return Problem{loaded.problem()};
  const std::shared_ptr<const Credentials>& credentials = loaded.value();
  std::vector<HttpFeatures> features;
  const std::string snapshotPath(kSnapshotPath);
  features.push_back(MakeFeatures({}, nullptr, {}, PartStamps::On));
  features.push_back(MakeFeatures(snapshotPath, nullptr, std::string(kAnyOrigin), PartStamps::Off));
  features.push_back(MakeFeatures(snapshotPath, FuzzLogins(credentials), std::string(kNamedOrigin),
                                  PartStamps::Off));
  return std::unique_ptr<RequestHeadCheck>(new RequestHeadCheck(std::move(features)));
}

RequestHeadCheck::Outcome RequestHeadCheck::Run(std::span<const std::uint8_t> input) const {
  const PieceSplit split(input);
  RequestHeadAssembler pieced;
  for (const std::string_view piece : split.Pieces()) {
    if (pieced.Feed(piece) != HeadAssembly::Incomplete) break;
  }
  RequestHeadAssembler whole;
  whole.Feed(split.Sent());

  Outcome outcome;
  outcome.end = EndOf(pieced.State());
  const auto fail = [&outcome](std::string problem) {
    if (outcome.problem.empty()) outcome.problem = std::move(problem);
  };
  if (pieced.State() != whole.State()) {
    fail("in pieces " + std::string(StateName(pieced.State())) + ", in one piece " +
         std::string(StateName(whole.State())));
  }
  if (pieced.State() == HeadAssembly::Complete) {
    fail(HeadProblem(pieced.Head(), split.Sent()));
    if (whole.State() == HeadAssembly::Complete && !SameHead(pieced.Head(), whole.Head())) {
      fail("the head read in pieces differs from the head read in one piece");
    }
  }
  // A client that sends an incomplete head may also stay silent until the time limit.
  std::vector<RequestEnd> ends{outcome.end};
  if (pieced.State() == HeadAssembly::Incomplete) ends.push_back(RequestEnd::TimedOut);
  // A client that stays: the fuzz body has no socket.
  const Requester requester{*IpAddress::Parse("127.0.0.1"),
                            [](std::chrono::milliseconds /*wait*/) { return false; }};
  for (const HttpFeatures& features : features_) {
    for (const RequestEnd end : ends) {
      const Route route = RouteRequest(end, pieced.Head(), features, requester);
      if (end == outcome.end) outcome.routes.push_back(route);
      fail(RouteProblem(end, pieced.Head(), features, route));
      fail(AnswerProblem(route, features));
    }
  }
  return outcome;
}

}  // namespace zv
