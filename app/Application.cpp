#include "app/Application.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/ApplicationTitle.h"
#include "app/TForm1.h"
#include "platform/ConsoleUi.h"
#include "platform/GtkUi.h"
#include "platform/Socket.h"
#include "server/THTTPServer.h"

namespace zv {
namespace {

void PrintAddress(std::uint16_t port) {
  std::printf("Zembroview IP sur le port %u: http://127.0.0.1:%u\n", unsigned{port},
              unsigned{port});
  std::fflush(stdout);
}

bool HasDisplay() {
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

[[noreturn]] void RunWindow(const std::string& title, std::uint16_t port) {
  GtkUi ui(title);
  TForm1 Form1(ui, port);
  // The address is printed once the listener listens, without holding up the window: if it
  // cannot listen, its report needs the message loop.
  THTTPServer& server = Form1.Server();
  std::thread([&server] {
    if (const auto listening = server.WaitUntilListening()) PrintAddress(*listening);
  }).detach();
  Form1.Show();
  gtk_main();
  // Closing the window ends the process at once: no thread is asked to stop or waited for, and
  // every connection ends with the process.
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}

}  // namespace

int RunApplication(int argc, char** argv, std::uint16_t port) {
  IgnoreSigPipe();
  const std::string title = ApplicationTitle(ProgramPath(argc > 0 ? argv[0] : ""));
  if (HasDisplay() && gtk_init_check(&argc, &argv)) {
    g_set_application_name(title.c_str());
    RunWindow(title, port);
  }

  ConsoleUi ui;
  THTTPServer server(ui, port);
  server.Start();
  const auto listening = server.WaitUntilListening();
  if (!listening) return EXIT_FAILURE;  // its report is on standard error already
  PrintAddress(*listening);
  for (;;) ::pause();
}

}  // namespace zv
