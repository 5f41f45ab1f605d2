// The stream server in a process of its own, for tests that change what applies to a whole
// process. Usage: zv_load_server [max-open-descriptors]
// It lowers its own descriptor limit when given one, listens on a port the system chooses,
// prints that port on a line of standard output, and serves until its standard input ends.
// Reports go to standard error, one line each, as on a machine without a display.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/Socket.h"
#include "server/THTTPServer.h"
#include "ui/ConsoleUi.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::stoul(argv[1]);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      std::perror("setrlimit");
      return EXIT_FAILURE;
    }
  }
  zv::IgnoreSigPipe();
  zv::ConsoleUi ui;
  zv::THTTPServer server(ui, 0);
  server.Start();
  const auto port = server.WaitUntilListening();
  if (!port) return EXIT_FAILURE;  // Its report is on standard error already.
  std::printf("%u\n", unsigned{*port});
  std::fflush(stdout);

  // The test closes the pipe to end the server; so does its own end, however it comes.
  char byte = 0;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 0 || (got < 0 && errno != EINTR)) break;
  }
  // Workers may still be running: the process ends without running destructors under them,
  // as the program itself does when its window closes.
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}
