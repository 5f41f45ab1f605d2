// The log's lines, as pure functions of what happened and when, in either format. Each line
// ends in a newline and holds no other; what came from a client is escaped (observe/LogEscape.h),
// and no line ever holds a password: the request line loses the password of a URL's user
// information, and a failed login gives the user's name alone. A line of one of several cameras
// names it right after the event ("camera=2 camera_port=8081"); a line without a camera has
// neither field.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/Socket.h"
#include "observe/CameraTag.h"
#include "observe/LogFormat.h"
#include "server/ServerEvents.h"

namespace zv {

// UTC, ISO 8601 with milliseconds: "2024-03-05T07:08:09.012Z".
std::string UtcTimestamp(std::chrono::system_clock::time_point time);

// The request line as the log shows it: a target with user information ("http://u:p@host/")
// keeps the user and loses the password ("http://u@host/").
std::string RequestLineForLog(std::string_view requestLine);

// The words a line uses for its values.
std::string_view EndName(ConnectionEnd end);
std::string_view RefusalName(Refusal reason);
// "http", or an RTSP session's "udp" or "tcp".
std::string_view TransportName(Transport transport);

std::string ConnectionLine(LogFormat format, std::chrono::system_clock::time_point time,
                           const ConnectionSummary& summary,
                           std::optional<CameraTag> camera = std::nullopt);

std::string LoginFailedLine(LogFormat format, std::chrono::system_clock::time_point time,
                            const Endpoint& peer, std::string_view user,
                            std::optional<CameraTag> camera = std::nullopt);

// `suppressed`: the refusals of that reason that were not logged since its last line.
std::string RefusalLine(LogFormat format, std::chrono::system_clock::time_point time,
                        const Endpoint& peer, Refusal reason, std::int64_t suppressed,
                        std::optional<CameraTag> camera = std::nullopt);

}  // namespace zv
