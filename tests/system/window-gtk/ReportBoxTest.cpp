// A report raised by a stream worker, shown in a real GTK message box on a virtual X server:
// the worker waits until the box is closed, while the server goes on streaming to others.
// GTK runs in this process, on the test's main thread; the checks run on a second thread and
// hand every GTK call to the main loop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ApplicationTitle.h"
#include "core/Error.h"
#include "net/Socket.h"
#include "server/THTTPClient.h"
#include "server/THTTPServer.h"
#include "tests/support/Loopback.h"
#include "tests/support/TestListener.h"
#include "tests/system/window-gtk/Deadlines.h"
#include "tests/system/window-gtk/XProbe.h"
#include "tests/system/window-gtk/XvfbServer.h"
#include "ui/ProgramFile.h"
#include "ui/gtk/GtkUi.h"

namespace zv::test {
namespace {

constexpr const char* kFailure = "no canvas";
// Ends the main loop, closing any box left open, should the checks not end it: a failed test
// then still ends.
constexpr guint kWatchdogSeconds = 90;

// A stream worker whose drawing fails on the first frame, after the response head has gone.
class FailingDrawClient : public THTTPClient {
 public:
  using THTTPClient::THTTPClient;

 protected:
  void DrawFrame(CardEncoder&, std::uint32_t, std::int32_t, std::int32_t) override {
    throw Exception(kFailure);
  }
};

// Calls handed from the checking thread to the main loop. They pass through a queue under a
// lock of the test's own rather than as GLib callback data, so that ThreadSanitizer, which
// cannot see GLib's locks, sees the hand-off.
std::mutex gCallsMutex;
std::condition_variable gCallsRan;
std::vector<std::function<void()>> gCalls;
std::size_t gCallsQueued = 0;
std::size_t gCallsDone = 0;

gboolean RunQueuedCalls(gpointer) {
  std::vector<std::function<void()>> calls;
  {
    const std::lock_guard lock(gCallsMutex);
    calls.swap(gCalls);
  }
  for (const std::function<void()>& call : calls) call();
  const std::lock_guard lock(gCallsMutex);
  gCallsDone += calls.size();
  gCallsRan.notify_all();
  return G_SOURCE_REMOVE;
}

// Runs `call` on the main loop and waits for it; false if it has not run after kEventTimeout.
bool OnMainLoop(std::function<void()> call) {
  std::size_t ticket = 0;
  {
    const std::lock_guard lock(gCallsMutex);
    gCalls.push_back(std::move(call));
    ticket = ++gCallsQueued;
  }
  // Always queued: g_main_context_invoke would run the calls on this thread whenever the main
  // loop is not running at that moment.
  g_idle_add_full(G_PRIORITY_DEFAULT, RunQueuedCalls, nullptr, nullptr);
  std::unique_lock lock(gCallsMutex);
  return gCallsRan.wait_for(lock, kEventTimeout, [&] { return gCallsDone >= ticket; });
}

// The message box on screen, if there is one. Main loop only.
GtkMessageDialog* ShownBox() {
  GtkMessageDialog* box = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) {
      box = GTK_MESSAGE_DIALOG(item->data);
    }
  }
  g_list_free(windows);
  return box;
}

// Closes every box still open and ends the main loop. Main loop only.
void CloseBoxesAndQuit() {
  while (GtkMessageDialog* box = ShownBox()) {
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NONE);
    gtk_widget_hide(GTK_WIDGET(box));
  }
  gtk_main_quit();
}

// Counts the message boxes mapped on the thread that runs GTK, and elsewhere.
struct BoxThreads {
  std::thread::id gtkThread;
  std::atomic<int> onGtkThread{0};
  std::atomic<int> elsewhere{0};
};

gboolean CountBoxThread(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
  auto* threads = static_cast<BoxThreads*>(data);
  if (GTK_IS_MESSAGE_DIALOG(g_value_get_object(&values[0]))) {
    ++(std::this_thread::get_id() == threads->gtkThread ? threads->onGtkThread
                                                        : threads->elsewhere);
  }
  return TRUE;  // stay installed
}

// Whether the connection is open with nothing to read: neither data nor its end has come.
bool OpenAndQuiet(const LoopbackClient& client) {
  pollfd ready{client.Socket().Get(), POLLIN | POLLRDHUP, 0};
  return ::poll(&ready, 1, 0) == 0;
}

bool ReadParts(LoopbackClient& client, int count) {
  StreamPart part;
  for (int i = 0; i < count; ++i) {
    if (!ReadPart(client, part)) return false;
  }
  return true;
}

class ReportBoxTest : public ::testing::Test {
 protected:
  // GTK can be initialised once per process: on a server shared by the tests of this suite.
  static void SetUpTestSuite() {
    xvfb_ = new XvfbServer;
    if (!xvfb_->Running()) return;
    // Before any thread of the test starts: the environment is not safe to change later.
    ::setenv("DISPLAY", xvfb_->DisplayName().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("GDK_BACKEND", "x11", 1);
    // No accessibility bus and no settings daemon run here; without these GTK looks for them.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    gtkReady_ = gtk_init_check(nullptr, nullptr) != FALSE;
    if (!gtkReady_) return;
    boxThreads_.gtkThread = std::this_thread::get_id();
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, CountBoxThread,
                               &boxThreads_, nullptr);
  }

  static void TearDownTestSuite() {
    // GTK keeps its connection, which is left unused from here on: GDK would end the process
    // if it used it after the server has gone, and closing it makes GTK 3 warn about itself.
    delete xvfb_;
    xvfb_ = nullptr;
  }

  static XvfbServer* xvfb_;
  static bool gtkReady_;
  static BoxThreads boxThreads_;
};

XvfbServer* ReportBoxTest::xvfb_ = nullptr;
bool ReportBoxTest::gtkReady_ = false;
BoxThreads ReportBoxTest::boxThreads_;

TEST_F(ReportBoxTest, AWorkerWaitsForItsBoxToCloseWhileAnotherClientKeepsReceivingFrames) {
  ASSERT_TRUE(xvfb_->Running()) << "Xvfb did not start";
  ASSERT_TRUE(gtkReady_) << "GTK did not start on " << xvfb_->DisplayName();
  IgnoreSigPipe();
  // The caption the program's boxes have.
  const std::string caption = ApplicationTitle(ProgramPath(""));
  // Never freed: should the test fail before the worker's report has been served, the worker
  // still waits on it.
  static GtkUi* const ui = new GtkUi(caption);
  THTTPServer server(*ui, 0);
  server.Start();
  const std::optional<std::uint16_t> port = server.WaitUntilListening();
  ASSERT_TRUE(port.has_value());

  // The failing worker serves a connection accepted from a listener of the test's own.
  const TestListener listener;
  ASSERT_TRUE(listener.Listening());
  LoopbackClient failing(listener.Port());
  ASSERT_TRUE(failing.Connected());
  SysResult<FileDescriptor> accepted = Accept(listener.Socket());
  ASSERT_TRUE(accepted.ok());
  TThread::StartFreeOnTerminate(
      std::make_unique<FailingDrawClient>(*ui, std::move(accepted.value)));
  // The worker sent its head and is about to report, before the main loop runs: its report
  // must wait for the loop rather than show the box on the worker's own thread.
  std::string failingHead;
  ASSERT_TRUE(ReadResponseHead(failing, failingHead));

  // Opened after GTK's own connection, so that GTK keeps its error handler for that one.
  XProbe probe(xvfb_->DisplayName());
  ASSERT_TRUE(probe.Connected());

  std::thread checker([&] {
    [&] {
      const std::optional<XWindowId> box = probe.WaitForShown(caption, kStartTimeout);
      ASSERT_TRUE(box.has_value()) << "no box captioned " << caption;
      std::string text;
      ASSERT_TRUE(OnMainLoop([&] {
        if (GtkMessageDialog* shown = ShownBox()) {
          gchar* value = nullptr;
          g_object_get(shown, "text", &value, nullptr);
          text = value != nullptr ? value : "";
          g_free(value);
        }
      }));
      EXPECT_EQ(text, std::string("with Bitmap.Canvas ") + kFailure);

      // The failing worker stopped at its report.
      EXPECT_TRUE(OpenAndQuiet(failing));

      // Meanwhile another client of the server is served.
      LoopbackClient steady(*port);
      std::string head;
      ASSERT_TRUE(ReadResponseHead(steady, head));
      ASSERT_TRUE(ReadParts(steady, 3)) << "no frames while the box is open";
      EXPECT_TRUE(probe.IsShown(*box));
      EXPECT_TRUE(OpenAndQuiet(failing)) << "the worker did not wait for its box";

      // Press OK with the pointer, where GTK drew it.
      int x = -1;
      int y = -1;
      ASSERT_TRUE(OnMainLoop([&] {
        GtkMessageDialog* shown = ShownBox();
        if (shown == nullptr) return;
        GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(shown), GTK_RESPONSE_OK);
        GtkAllocation size;
        gtk_widget_get_allocation(ok, &size);
        gtk_widget_translate_coordinates(ok, GTK_WIDGET(shown), size.width / 2, size.height / 2, &x,
                                         &y);
      }));
      ASSERT_GE(x, 0) << "no OK button";
      probe.Click(*box, x, y);

      EXPECT_TRUE(failing.ReadUntilClosed()) << "the worker did not end after its box closed";
      EXPECT_TRUE(WaitUntil([&] { return !probe.IsShown(*box); }, kEventTimeout));
      EXPECT_TRUE(ReadParts(steady, 1));
    }();
    OnMainLoop(CloseBoxesAndQuit);
  });

  bool watchdogFired = false;
  const guint watchdog = g_timeout_add_seconds(
      kWatchdogSeconds,
      [](gpointer fired) -> gboolean {
        *static_cast<bool*>(fired) = true;
        CloseBoxesAndQuit();
        return G_SOURCE_REMOVE;
      },
      &watchdogFired);
  gtk_main();
  checker.join();
  if (!watchdogFired) g_source_remove(watchdog);
  EXPECT_FALSE(watchdogFired);
  EXPECT_EQ(boxThreads_.onGtkThread.load(), 1);
  EXPECT_EQ(boxThreads_.elsewhere.load(), 0) << "a box was shown off the GTK thread";
  server.Stop();
}

}  // namespace
}  // namespace zv::test
