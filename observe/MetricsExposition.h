// The metrics in Prometheus' text exposition format, version 0.0.4: a pure function of their
// values, so that every line can be checked against a table. With several cameras, the
// process's families come first, unchanged, then families of their own by camera
// ("zembroview_camera_connections_total{camera=\"3\",port=\"8084\"}"); with one camera there
// are none of these.
#pragma once

#include <string>
#include <string_view>

#include "observe/MetricsSnapshot.h"

namespace zv {

// The Content-Type of the exposition.
inline constexpr std::string_view kExpositionContentType =
    "text/plain; version=0.0.4; charset=utf-8";

std::string MetricsExposition(const MetricsSnapshot& values);

// A label's value as the format writes it between its quotes: backslash, quote and newline
// escaped.
std::string LabelValue(std::string_view text);

}  // namespace zv
