// What a connection is answered, decided from its request head and the options: a pure choice,
// made before anything is sent.
#pragma once

#include "http/HttpFeatures.h"
#include "http/HttpRequestParser.h"
#include "http/WireFormat.h"

namespace zv {

// How the reading of the request head ended.
enum class RequestEnd { Complete, Malformed, TooLarge, TimedOut, Closed };

enum class Answer { Nothing, Stream, Snapshot, Status };

struct Route {
  Answer answer = Answer::Nothing;
  Body body = Body::Sent;
  // What a Status answer says.
  HttpStatus status = HttpStatus::BadRequest;
};

// `head` counts only when `end` is Complete.
Route RouteRequest(RequestEnd end, const RequestHead& head, const HttpFeatures& features);

}  // namespace zv
