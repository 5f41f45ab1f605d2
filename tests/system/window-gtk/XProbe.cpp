/*
 * Inspects and drives another program's windows over a separate Xlib connection. Searches start
 * from the root window's children and compare titles read as properties; the ids they yield are
 * what the other methods take. Input goes out through XTest or as client messages and is pushed to
 * the server before the method returns, and RoundTrip then tells whether the program has worked
 * through it. Probes share one process-wide error handler and the set of their displays, both
 * guarded by a mutex. Methods use the display without checking it, so a caller must first see that
 * the probe is connected.
 */
#include "tests/system/window-gtk/XProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zv::test {
namespace {

// How often a wait for a window looks again: X has no event for "a window with this title".
constexpr std::chrono::milliseconds kFindPoll{20};

// The most 32-bit items a property is read with: enough for a window's icons in several sizes,
// the largest property a test reads.
constexpr long kMaxPropertyItems = 1L << 20;

// Windows of other programs come and go while a probe looks at them, so that a request may
// name a window that no longer exists. Errors on a probe's connection are therefore expected
// and ignored, each call checking its own result; errors on any other connection (GTK's, in a
// test that runs GTK itself) go to the handler that was there before.
std::mutex gProbesMutex;
std::set<Display*> gProbes;
XErrorHandler gPreviousHandler = nullptr;

// Xlib calls this for a protocol error on any connection in the process. Returning is enough to
// ignore the error, since Xlib disregards the value, whereas its default handler would end the
// process.
int OnXError(Display* display, XErrorEvent* error) {
  {
    // The lock covers only the lookup, so the previous handler runs without it.
    const std::lock_guard lock(gProbesMutex);
    if (gProbes.contains(display)) return 0;
  }
  return gPreviousHandler != nullptr ? gPreviousHandler(display, error) : 0;
}

// A window property as read from the server: its type, its item size in bits, and its items,
// 8-bit items as bytes and 32-bit ones as longs, as Xlib hands them over.
struct PropertyValue {
  Atom type = 0;
  int format = 0;
  std::string bytes;
  std::vector<long> longs;
};

// Reads from the start of the property and leaves it in place. A missing property, a failed
// request and a property of 16-bit items all give a value with neither bytes nor longs, so callers
// check the format or the type where the difference matters.
PropertyValue ReadProperty(Display* display, Window window, Atom property) {
  PropertyValue value;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, kMaxPropertyItems, False, AnyPropertyType,
                         &value.type, &value.format, &count, &after, &data) != Success ||
      data == nullptr) {
    return {};
  }
  if (value.format == 8) {
    value.bytes.assign(reinterpret_cast<const char*>(data), count);
  } else if (value.format == 32) {
    // Where long has 64 bits, Xlib still stores each 32-bit item in a whole long, so the data must
    // be stepped through as longs and not as 32-bit integers.
    const auto* items = reinterpret_cast<const long*>(data);
    value.longs.assign(items, items + count);
  }
  XFree(data);
  return value;
}

// Scales one channel to 0..255 whatever its width in the pixel. With mask 0xF800 and pixel 0x8000
// the shift is 11, the value 16 and the maximum 31, which gives 16 * 255 / 31 = 131. An 8-bit
// channel comes out unchanged.
int ChannelOf(unsigned long pixel, unsigned long mask) {
  // A zero mask has no set bit, so the search for the lowest one would not end.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1UL) == 0) ++shift;
  const unsigned long value = (pixel & mask) >> shift;
  const unsigned long maximum = mask >> shift;
  return static_cast<int>(value * 255 / maximum);
}

}  // namespace

XProbe::XProbe(const std::string& displayName) {
  display_ = XOpenDisplay(displayName.c_str());
  if (display_ == nullptr) return;
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  // Without XTest no input could be sent, so such a display counts as not connected. The null
  // pointer also tells the destructor that there is nothing to undo.
  if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) {
    XCloseDisplay(display_);
    display_ = nullptr;
    return;
  }
  const std::lock_guard lock(gProbesMutex);
  // The first probe installs the handler and keeps the one it replaces; later ones only register
  // their display. Installing it again would store OnXError as its own predecessor, and an error
  // on another connection would then recurse without end.
  if (gProbes.empty()) gPreviousHandler = XSetErrorHandler(OnXError);
  gProbes.insert(display_);
}

XProbe::~XProbe() {
  if (display_ == nullptr) return;
  // Closing can still deliver errors of earlier requests, so the display stays registered until
  // that is done. The mutex must not be held yet, because OnXError takes it on this same thread.
  XCloseDisplay(display_);
  const std::lock_guard lock(gProbesMutex);
  gProbes.erase(display_);
  if (gProbes.empty()) XSetErrorHandler(gPreviousHandler);
}

std::string XProbe::Title(XWindowId window) {
  const PropertyValue name =
      ReadProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False));
  // A missing _NET_WM_NAME leaves the format at 0, and the older WM_NAME is read instead.
  if (name.format == 8) return name.bytes;
  return ReadProperty(display_, window, XA_WM_NAME).bytes;
}

std::vector<XWindowId> XProbe::ShownTopLevels() {
  std::vector<XWindowId> shown;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) {
    return shown;
  }
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // A window destroyed since the tree was queried fails here and is left out.
    if (XGetWindowAttributes(display_, children[i], &attributes) == 0) continue;
    if (attributes.map_state == IsViewable) shown.push_back(children[i]);
  }
  if (children != nullptr) XFree(children);
  return shown;
}

std::vector<XWindowId> XProbe::FindShown(const std::string& caption) {
  std::vector<XWindowId> found;
  for (const XWindowId window : ShownTopLevels()) {
    if (Title(window) == caption) found.push_back(window);
  }
  return found;
}

// The deadline is checked after the search, so even a zero timeout looks once. Two windows with
// the same caption do not satisfy the wait: it goes on until one of them is gone or the time is
// up.
std::optional<XWindowId> XProbe::WaitForShown(const std::string& caption,
                                              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::vector<XWindowId> shown = FindShown(caption);
    if (shown.size() == 1) return shown.front();
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kFindPoll);
  }
}

bool XProbe::IsShown(XWindowId window) {
  const std::vector<XWindowId> shown = ShownTopLevels();
  return std::find(shown.begin(), shown.end(), window) != shown.end();
}

std::optional<XWindowGeometry> XProbe::Geometry(XWindowId window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
  XWindowGeometry geometry;
  Window child = 0;
  // The attributes give a position relative to the parent, measured at the border's outer corner.
  // Translating the window's own (0, 0) to the root gives the client area's corner on the screen.
  if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &geometry.x,
                             &geometry.y, &child)) {
    return std::nullopt;
  }
  geometry.width = attributes.width;
  geometry.height = attributes.height;
  return geometry;
}

// No result means that no hints could be read; a result of zeros means that the hints are there
// but set neither limit.
std::optional<XSizeLimits> XProbe::NormalHintLimits(XWindowId window) {
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(display_, window, &hints, &supplied) == 0) return std::nullopt;
  XSizeLimits limits;
  if ((hints.flags & PMinSize) != 0) {
    limits.minWidth = hints.min_width;
    limits.minHeight = hints.min_height;
  }
  if ((hints.flags & PMaxSize) != 0) {
    limits.maxWidth = hints.max_width;
    limits.maxHeight = hints.max_height;
  }
  return limits;
}

std::vector<long> XProbe::Cardinals(XWindowId window, const std::string& property) {
  return ReadProperty(display_, window, XInternAtom(display_, property.c_str(), False)).longs;
}

std::vector<std::string> XProbe::AtomNames(XWindowId window, const std::string& property) {
  std::vector<std::string> names;
  const PropertyValue value =
      ReadProperty(display_, window, XInternAtom(display_, property.c_str(), False));
  if (value.type != XA_ATOM) return names;
  for (const long atom : value.longs) {
    char* name = XGetAtomName(display_, static_cast<Atom>(atom));
    // An atom without a name still takes its place in the list, as an empty string.
    names.emplace_back(name != nullptr ? name : "");
    if (name != nullptr) XFree(name);
  }
  return names;
}

std::optional<XPixelBox> XProbe::FindPixels(XWindowId window,
                                            const std::function<bool(const XRgb&)>& wanted) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
  // The pixels are fetched once and scanned locally, so the box describes a single moment even if
  // the window repaints meanwhile.
  XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  std::optional<XPixelBox> box;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const XRgb rgb{ChannelOf(pixel, image->red_mask), ChannelOf(pixel, image->green_mask),
                     ChannelOf(pixel, image->blue_mask)};
      if (!wanted(rgb)) continue;
      if (!box) {
        // The first match is a box of one pixel, which later ones stretch: (5, 3) and then (2, 4)
        // give left 2, top 3, right 5, bottom 4.
        box = XPixelBox{x, y, x, y};
      } else {
        box->left = std::min(box->left, x);
        box->top = std::min(box->top, y);
        box->right = std::max(box->right, x);
        box->bottom = std::max(box->bottom, y);
      }
    }
  }
  XDestroyImage(image);
  return box;
}

void XProbe::Click(XWindowId window, int x, int y) {
  MovePointer(window, x, y);
  PressButton();
  ReleaseButton();
}

void XProbe::MovePointer(XWindowId window, int x, int y) {
  const std::optional<XWindowGeometry> geometry = Geometry(window);
  if (!geometry) return;
  // XTest wants screen coordinates: with the client area at (100, 50), the point (10, 20) becomes
  // (110, 70). The -1 stands for the screen the pointer is on.
  XTestFakeMotionEvent(display_, -1, geometry->x + x, geometry->y + y, CurrentTime);
  XSync(display_, False);
}

void XProbe::PressButton() {
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XSync(display_, False);
}

void XProbe::ReleaseButton() {
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

void XProbe::PressKey(XWindowId window, const std::string& keysym) {
  const KeyCode key = XKeysymToKeycode(display_, XStringToKeysym(keysym.c_str()));
  // An unknown key name, or one the keyboard has no key for, ends up as keycode 0, and nothing is
  // sent.
  if (key == 0) return;
  // Without a window manager nobody else gives the focus.
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XTestFakeKeyEvent(display_, key, True, CurrentTime);
  XTestFakeKeyEvent(display_, key, False, CurrentTime);
  XSync(display_, False);
}

void XProbe::RequestClose(XWindowId window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events that client has selected.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}

bool XProbe::RoundTrip(XWindowId window, std::chrono::milliseconds timeout) {
  // The answer goes to the root window, to whoever listens there for changes of its children.
  const Window root = DefaultRootWindow(display_);
  XSelectInput(display_, root, SubstructureNotifyMask);
  const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
  // A late answer to an earlier ping that timed out carries a smaller number, so it cannot pass
  // for this one.
  const long stamp = ++pings_;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);

  bool answered = false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!answered) {
    // XPending also counts events Xlib has already read from the socket. They must be used up
    // before polling, since poll sees only unread data and could sleep while the answer lies in
    // the queue.
    while (!answered && XPending(display_) > 0) {
      XEvent received{};
      XNextEvent(display_, &received);
      answered = received.type == ClientMessage && received.xclient.message_type == protocols &&
                 received.xclient.data.l[0] == static_cast<long>(ping) &&
                 received.xclient.data.l[1] == stamp;
    }
    // The remaining time is worked out anew each round, so unrelated events on the root cannot
    // prolong the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (answered || left.count() <= 0) break;
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&connection, 1, static_cast<int>(left.count()));
  }
  // Deselecting keeps later changes of the root's children from piling up in this connection's
  // queue.
  XSelectInput(display_, root, NoEventMask);
  return answered;
}

}  // namespace zv::test
