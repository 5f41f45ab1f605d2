// The log on standard error, where the journal takes it when the program runs as a service.
#pragma once

#include "observe/LineSink.h"

namespace zv {

class StandardErrorSink : public LineSink {
 public:
  // Each line goes out in one call on the unbuffered stream, under the stream's own lock: the C
  // library writes it with one write, and the reports that the console prints on the same
  // stream take turns with it rather than cutting into it.
  void Write(std::string_view line) override;
};

}  // namespace zv
