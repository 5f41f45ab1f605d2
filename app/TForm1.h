// The main window: states the port (or the cameras' ports), offers the first stream's address
// as a link, and owns the cameras' listeners for the life of the process.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "app/FormWindow.h"
#include "core/UiThread.h"
#include "net/IpAddress.h"
#include "server/CameraSet.h"
#include "server/StreamOptions.h"

namespace zv {

class TForm1 {
 public:
  // Builds the window and runs FormCreate, which starts the cameras' listeners on `address`
  // and the ports from `port` on, with `options` (CameraSet). The window is shown by Show; it
  // names the ports asked for until ShowListening names those the listeners took. Constructed
  // on the UI thread.
  TForm1(UiThread& ui, const IpAddress& address, std::uint16_t port, int cameras,
         const StreamOptions& options, const std::string& labelPattern,
         const CameraSet::EventsFor& eventsFor = {});
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  void Show();
  // Names `ports`, where the listeners listen, in the caption, the labels and the link: one
  // port, or the first and the last. Called on the UI thread.
  void ShowListening(std::span<const std::uint16_t> ports);
#ifndef _WIN32
  // Names the first camera's RTSP address in a row of its own; `ports` are the RTSP servers'.
  // Called on the UI thread.
  void ShowRtsp(std::span<const std::uint16_t> ports);
#endif
  [[nodiscard]] CameraSet& Cameras() const { return *FServer; }

 private:
  void FormCreate();
  void Label2Click();

  UiThread& ui_;
  const IpAddress address_;
  const std::uint16_t port_;
  const int cameras_;
  const StreamOptions options_;
  const std::string labelPattern_;
  const CameraSet::EventsFor eventsFor_;
  // The stream's address, which the link opens.
  std::string url_;
  FormWindow window_;
  // Never stopped or freed while the process runs; the process's end ends it.
  std::unique_ptr<CameraSet> FServer;
};

}  // namespace zv
