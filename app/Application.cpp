#include "app/Application.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/ApplicationTitle.h"
#include "app/CommandLine.h"
#include "app/StreamAddress.h"
#include "app/TForm1.h"
#include "app/TerminationSignals.h"
#include "platform/ConsoleUi.h"
#include "platform/GtkUi.h"
#include "platform/Socket.h"
#include "server/THTTPServer.h"

namespace zv {
namespace {

void PrintAddress(const IpAddress& address, std::uint16_t port) {
  std::printf("%s\n", AddressLine(address, port).c_str());
  std::fflush(stdout);
}

// The display variables that are set, as "DISPLAY=:0"; empty if none is.
std::string DisplayVariables() {
  std::string set;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const char* value = std::getenv(name)) {
      set += (set.empty() ? "" : ", ") + std::string(name) + "=" + value;
    }
  }
  return set;
}

// The program's name as it was called, for its messages.
std::string ProgramName(const char* argv0) {
  const std::string path = argv0 != nullptr ? argv0 : "zembroview";
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void RunWindow(const std::string& title, const ProgramSettings& settings) {
  GtkUi ui(title);
  TForm1 Form1(ui, settings.address, settings.port, settings.stream);
  // Once the listener listens, the window names the port it took and the address is printed,
  // without holding up the window: if it cannot listen, its report needs the message loop.
  THTTPServer& server = Form1.Server();
  const IpAddress address = settings.address;
  std::thread([&server, &ui, &Form1, address] {
    const auto listening = server.WaitUntilListening();
    if (!listening) return;
    ui.Synchronize([&] { Form1.ShowListening(*listening); });
    PrintAddress(address, *listening);
  }).detach();
  Form1.Show();
  gtk_main();
  // Closing the window ends the process at once: no thread is asked to stop or waited for, and
  // every connection ends with the process.
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}

}  // namespace

int RunApplication(int argc, char** argv) {
  EndOnTerminationSignals();
  IgnoreSigPipe();
  const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
  const CommandLineResult parsed =
      ParseCommandLine(program, std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  if (!parsed.settings) {
    std::fputs(parsed.out.c_str(), stdout);
    std::fputs(parsed.err.c_str(), stderr);
    return parsed.exitStatus;
  }
  const ProgramSettings& settings = *parsed.settings;

  const std::string title = ApplicationTitle(ProgramPath(argc > 0 ? argv[0] : ""));
  const std::string display = DisplayVariables();
  if (settings.window == WindowChoice::WhereThereIsADisplay && !display.empty()) {
    // GTK sees only the program's name: every option on the command line is the program's own.
    int gtkArgc = 1;
    char* gtkArgvStore[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    char** gtkArgv = gtkArgvStore;
    if (gtk_init_check(&gtkArgc, &gtkArgv)) {
      g_set_application_name(title.c_str());
      RunWindow(title, settings);
    }
    std::fprintf(stderr, "%s: cannot open the display (%s); serving without a window\n",
                 program.c_str(), display.c_str());
    std::fflush(stderr);
  }

  ConsoleUi ui;
  THTTPServer server(ui, settings.address, settings.port, settings.stream);
  server.Start();
  const auto listening = server.WaitUntilListening();
  if (!listening) {
    // The report is on standard error already; this says where, why and what to try.
    if (const auto failure = server.LastFailure()) {
      std::fprintf(
          stderr, "%s\n",
          CannotServeLine(program, settings.address, settings.port, failure->error).c_str());
    }
    return EXIT_FAILURE;
  }
  PrintAddress(settings.address, *listening);
  for (;;) ::pause();
}

}  // namespace zv
