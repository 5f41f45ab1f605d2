// The desktop session: the UI thread of a program with a window, and how it is opened.
#pragma once

#include <memory>
#include <string>

#include "core/UiThread.h"

namespace zv {

class DesktopUi : public UiThread {
 public:
  // Runs the message loop on the calling thread, the one that opened the desktop, until the
  // main window has been closed.
  virtual void RunMessageLoop() = 0;
};

struct DesktopOpening {
  // The session, when the desktop could be opened; its message boxes have `title` as caption.
  std::unique_ptr<DesktopUi> ui;
  // Why it could not be opened, when a desktop was there to open; empty when there is none at
  // all (no display named on Linux), which is no failure: the program then serves without a
  // window.
  std::string failure;
};

// Opens the desktop for the calling thread, which becomes the UI thread. `programPath` is the
// program as it was called (argv[0]); `title` is the application's title.
DesktopOpening OpenDesktopSession(const char* programPath, const std::string& title);

}  // namespace zv
