// How the log's lines are written: `key=value` words for a person, or one JSON object per line
// for a program.
#pragma once

namespace zv {

enum class LogFormat { Text, Json };

}  // namespace zv
