// The pattern of --label and the text each camera draws from it: "%n" becomes the camera's
// number, "%p" its port and "%%" a percent sign.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

// What is wrong with `pattern`, or nothing. Only printable ASCII can be drawn in the card's
// font, and a '%' must start one of the three escapes: anything else is most likely a slip.
std::optional<std::string> LabelPatternProblem(std::string_view pattern);

// The text of camera `number` listening on `port`, for a pattern LabelPatternProblem accepts.
std::string ExpandLabel(std::string_view pattern, int number, std::uint16_t port);

}  // namespace zv
