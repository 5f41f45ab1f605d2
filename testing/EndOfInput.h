// How the measuring tools run until whoever started them is done: they serve until their
// standard input ends, which it does when the starter closes its pipe or itself ends, however.
// Linux only.
#pragma once

#include <unistd.h>

#include <cerrno>

namespace zv::test {

// Reads standard input until its end or an error other than an interruption.
inline void WaitForEndOfInput() {
  char byte = 0;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 0 || (got < 0 && errno != EINTR)) return;
  }
}

}  // namespace zv::test
