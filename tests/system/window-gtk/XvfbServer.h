// A virtual X server of the test's own, on a display number it picks itself, so that tests
// running side by side never share a screen. No window manager runs on it.
#pragma once

#include <memory>
#include <string>

#include "testing/ChildProcess.h"

namespace zv::test {

class XvfbServer {
 public:
  // Starts Xvfb with one 1280 × 800 screen, 24 bits deep, and waits (bounded) until it accepts
  // connections.
  XvfbServer();
  // Ends the server.
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  [[nodiscard]] bool Running() const { return !display_.empty(); }
  // The value for DISPLAY, e.g. ":3"; empty if the server did not start.
  [[nodiscard]] const std::string& DisplayName() const { return display_; }

 private:
  std::unique_ptr<ChildProcess> server_;
  std::string display_;
};

}  // namespace zv::test
