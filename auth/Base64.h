// Strict decoding of base64 (the standard alphabet, with padding), as HTTP Basic credentials
// carry it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv {

// The bytes that `text` encodes, or nothing when `text` is not exactly one canonical encoding:
// a length that is not a multiple of 4, a character outside A-Z a-z 0-9 + /, padding anywhere
// but in the last one or two places, or padded bits that are not zero. Lenient decoders skip
// such characters; here they make the whole value wrong, so that no two texts decode alike.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace zv
