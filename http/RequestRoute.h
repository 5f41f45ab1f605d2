// What a connection is answered, decided from its request head and the options before anything
// is sent. Apart from the password check, which waits and counts against the client's network,
// it is a pure choice.
#pragma once

#include <optional>
#include <string>

#include "auth/HashGate.h"
#include "http/HttpFeatures.h"
#include "http/HttpRequestParser.h"
#include "http/WireFormat.h"
#include "net/IpAddress.h"

namespace zv {

// How the reading of the request head ended.
enum class RequestEnd { Complete, Malformed, TooLarge, TimedOut, Closed };

enum class Answer { Nothing, Stream, Snapshot, Status };

struct Route {
  Answer answer = Answer::Nothing;
  Body body = Body::Sent;
  // What a Status answer says.
  HttpStatus status = HttpStatus::BadRequest;
  // Set when credentials were given and refused: the user name given (empty when none could be
  // read), for the log of failed logins.
  std::optional<std::string> failedUser;
};

// Who asks, for the password check: the client's address, and how to tell that it has gone
// (HashGate.h), so that a check it no longer waits for is not made. Never empty.
struct Requester {
  IpAddress address;
  ClientGoneWait gone;
};

// `head` counts only when `end` is Complete. A client that leaves while its credentials wait
// to be checked is answered Nothing.
Route RouteRequest(RequestEnd end, const RequestHead& head, const HttpFeatures& features,
                   const Requester& requester);

}  // namespace zv
