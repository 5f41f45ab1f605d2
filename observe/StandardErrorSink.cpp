#include "observe/StandardErrorSink.h"

#include <cstdio>

namespace zv {

void StandardErrorSink::Write(std::string_view line) {
  // A log that cannot be written (standard error closed) is dropped: serving goes on.
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
  (void)std::fflush(stderr);
}

}  // namespace zv
