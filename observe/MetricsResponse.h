// What the metrics' port answers a request with: a pure choice and its bytes, apart from any
// socket. GET (or HEAD) of /metrics gets the exposition; another path 404, another method 405,
// and a head that is malformed, too large or late 400, 431 or 408. Every answer closes.
#pragma once

#include <string>
#include <string_view>

#include "http/RequestRoute.h"

namespace zv {

inline constexpr std::string_view kMetricsPath = "/metrics";

// The whole response; empty when the client closed before its request was read. `exposition`
// is the body of a successful answer.
std::string MetricsResponse(RequestEnd end, const RequestHead& head, std::string_view exposition);

}  // namespace zv
