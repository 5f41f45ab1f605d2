#include "tests/system/window-gtk/XvfbServer.h"

#include <signal.h>

#include <algorithm>
#include <cctype>

#include "tests/system/window-gtk/ChildEnvironment.h"
#include "tests/system/window-gtk/Deadlines.h"

namespace zv::test {

XvfbServer::XvfbServer() {
  // -displayfd makes the server choose a free display number and write it, once it accepts
  // connections, to the descriptor given: here its standard output, which the test reads.
  // -noreset keeps it from resetting each time its last client goes.
  // Its standard error is chatty, and says nothing a test needs.
  server_ = std::make_unique<ChildProcess>(
      ChildProcess::Setup{.argv = {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset",
                                   "-screen", "0", "1280x800x24"},
                          .environment = ChildEnvironment().Entries(),
                          .errors = ChildProcess::Stream::Null});
  if (!server_->Started()) return;
  const std::optional<std::string> number = server_->ReadLine(kStartTimeout);
  if (!number || number->empty() ||
      !std::all_of(number->begin(), number->end(),
                   [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return;
  }
  display_ = ":" + *number;
}

XvfbServer::~XvfbServer() {
  if (server_) server_->Stop(SIGTERM, kEventTimeout);
}

}  // namespace zv::test
