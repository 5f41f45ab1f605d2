// The test's own connection to an X display: finds top-level windows by caption, reads their
// geometry, properties and pixels, and acts as the user would, through the XTest extension.
// Xlib's headers stay out of this one: their macros (None, Status, Bool) clash with other code.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace zv::test {

// An X window id (Xlib's Window).
using XWindowId = unsigned long;

// The client area of a window: its top-left corner on the screen, and its size.
struct XWindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The size limits of WM_NORMAL_HINTS; a limit the window does not set is 0.
struct XSizeLimits {
  int minWidth = 0;
  int minHeight = 0;
  int maxWidth = 0;
  int maxHeight = 0;
};

// A rectangle of pixels in window coordinates, edges included.
struct XPixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// One pixel of a window, 8 bits per channel.
struct XRgb {
  int red = 0;
  int green = 0;
  int blue = 0;
};

class XProbe {
 public:
  // Connects to `displayName`, e.g. ":3".
  explicit XProbe(const std::string& displayName);
  ~XProbe();
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;

  [[nodiscard]] bool Connected() const { return display_ != nullptr; }

  // The mapped top-level windows whose title (_NET_WM_NAME, else WM_NAME) is `caption`.
  std::vector<XWindowId> FindShown(const std::string& caption);
  // Waits until exactly one such window is shown and returns it; nothing after `timeout`.
  std::optional<XWindowId> WaitForShown(const std::string& caption,
                                        std::chrono::milliseconds timeout);
  // Whether `window` is still a mapped top-level window.
  bool IsShown(XWindowId window);

  std::optional<XWindowGeometry> Geometry(XWindowId window);
  std::optional<XSizeLimits> NormalHintLimits(XWindowId window);
  // The values of a 32-bit property, whatever its type; empty if the window has none.
  std::vector<long> Cardinals(XWindowId window, const std::string& property);
  // The names of the atoms in an ATOM property.
  std::vector<std::string> AtomNames(XWindowId window, const std::string& property);

  // The smallest box around the pixels of the window's current image that satisfy `wanted`;
  // nothing if none does.
  std::optional<XPixelBox> FindPixels(XWindowId window,
                                      const std::function<bool(const XRgb&)>& wanted);

  // Moves the pointer to (x, y) of the window's client area and clicks the first button there.
  void Click(XWindowId window, int x, int y);
  // The steps of a click, for gestures that move between them: moves the pointer to (x, y) of the
  // window's client area; presses or releases the first button wherever the pointer is.
  void MovePointer(XWindowId window, int x, int y);
  void PressButton();
  void ReleaseButton();
  // Gives the window the keyboard focus and presses and releases the key named `keysym`
  // (e.g. "Return").
  void PressKey(XWindowId window, const std::string& keysym);
  // Asks the window to close as a window manager would: a WM_DELETE_WINDOW client message.
  void RequestClose(XWindowId window);

  // Waits until the window's program has handled every input sent to it so far: sends it a
  // _NET_WM_PING, which GTK answers after the events queued before it. False if no answer came
  // within `timeout`.
  bool RoundTrip(XWindowId window, std::chrono::milliseconds timeout);

 private:
  // Top-level windows are the root's children, since no window manager reparents them.
  std::vector<XWindowId> ShownTopLevels();
  std::string Title(XWindowId window);

  _XDisplay* display_ = nullptr;
  // Tells the answers to successive pings apart.
  long pings_ = 0;
};

}  // namespace zv::test
