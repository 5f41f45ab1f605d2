// Text in the UTF-16 of Windows' wide-character calls, from and to the UTF-8 used everywhere else.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// Invalid UTF-8 becomes U+FFFD, as the system's own conversion does.
std::wstring ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string ToUtf8(std::wstring_view text);

}  // namespace zv
