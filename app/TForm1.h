// The main window: states the port, offers the stream's address as a link, and owns the
// listener for the life of the process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/FormWindow.h"
#include "core/UiThread.h"
#include "net/IpAddress.h"
#include "server/StreamOptions.h"
#include "server/THTTPServer.h"

namespace zv {

class TForm1 {
 public:
  // Builds the window and runs FormCreate, which starts the listener on `address` and `port`
  // with `options`. The window is shown by Show; it names `port` until ShowListening names the
  // port the listener took. Constructed on the UI thread.
  TForm1(UiThread& ui, const IpAddress& address, std::uint16_t port, const StreamOptions& options);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  void Show();
  // Names `port`, where the listener listens, in the caption, the labels and the link. Called on
  // the UI thread.
  void ShowListening(std::uint16_t port);
  [[nodiscard]] THTTPServer& Server() const { return *FServer; }

 private:
  void FormCreate();
  void Label2Click();

  UiThread& ui_;
  const IpAddress address_;
  const std::uint16_t port_;
  const StreamOptions options_;
  // The stream's address, which the link opens.
  std::string url_;
  FormWindow window_;
  // Never stopped or freed while the process runs; the process's end ends it.
  std::unique_ptr<THTTPServer> FServer;
};

}  // namespace zv
