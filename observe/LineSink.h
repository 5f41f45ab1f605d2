// Where the log's lines go. A line is handed over whole, newline included, and must come out
// whole, whatever other threads write at the same moment.
#pragma once

#include <string_view>

namespace zv {

class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void Write(std::string_view line) = 0;
};

}  // namespace zv
