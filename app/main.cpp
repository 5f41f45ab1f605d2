// Starts the stream server and serves until the process is ended.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/Constants.h"
#include "platform/ConsoleUi.h"
#include "platform/Socket.h"
#include "server/THTTPServer.h"

int main() {
  zv::IgnoreSigPipe();
  zv::ConsoleUi ui;
  zv::THTTPServer server(ui);
  server.Start();
  if (!server.WaitUntilListening()) return 1;  // the reason is on standard error already
  std::printf("Zembroview IP sur le port %u: %s\n", unsigned{zv::kStreamPort},
              std::string(zv::kStreamAddress).c_str());
  std::fflush(stdout);
  for (;;) ::pause();
}
