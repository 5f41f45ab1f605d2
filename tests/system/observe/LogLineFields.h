// Reads a log line back into its fields, in either format, undoing the escapes: what a test
// compares the program's lines with. A strict reader of the lines' own grammar: anything else
// is refused.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "observe/LogFormat.h"

namespace zv::test {

// Each field's value as text: a string unescaped, a number or word as written, JSON's null as
// "null". Nothing when the line is not one of the format's lines.
std::optional<std::map<std::string, std::string>> LogLineFields(std::string_view line,
                                                                LogFormat format);

}  // namespace zv::test
