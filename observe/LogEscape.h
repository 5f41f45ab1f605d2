// Values of a log line, escaped so that nothing a client sends can end a line, start another,
// or close a quoted value early: whatever bytes come in, the value stays one value on one line.
// Texts from a client are cut to kLogFieldLimitBytes first, so that a line is written whole.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// A quoted value of the text format, in plain ASCII: printable characters as they are, a quote
// and a backslash after a backslash, any other byte (controls, DEL, every byte of 0x80 and up)
// as \xHH.
std::string TextValue(std::string_view bytes);

// A JSON string, quotes included: valid UTF-8 kept as it is, except controls (C0, DEL and C1),
// written \u00HH, and the quote and backslash escaped; each byte that is not part of valid UTF-8
// becomes U+FFFD, so that the line is always valid JSON.
std::string JsonString(std::string_view bytes);

// The first kLogFieldLimitBytes of `bytes`: what a line keeps of a text from a client.
std::string_view ClientText(std::string_view bytes);

}  // namespace zv
