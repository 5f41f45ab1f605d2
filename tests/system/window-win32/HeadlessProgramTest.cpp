// zembroview.exe --headless under Wine, with the test run's display there: the stream without
// any window, and a port already taken reported on standard error instead of in a box.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/win32/Windows.h"
#include "http/WireFormat.h"
#include "tests/system/window-gtk/AddressLine.h"
#include "tests/system/window-win32/ChildProcess.h"
#include "tests/system/window-win32/HeldPort.h"
#include "tests/system/window-win32/Polling.h"
#include "tests/system/window-win32/StreamClient.h"
#include "tests/system/window-win32/WindowFinder.h"
#include "tests/system/window-win32/WinePaths.h"

namespace zv::test {
namespace {

// The program's windows that can be seen: any shown top-level window, and any window of the
// main window's or the message boxes' class, shown or not.
std::vector<HWND> WindowsOf(DWORD processId) {
  std::vector<HWND> windows = TopWindowsOf(processId, L"TForm1");
  for (HWND box : TopWindowsOf(processId, L"#32770")) windows.push_back(box);
  struct Search {
    DWORD processId;
    std::vector<HWND>* windows;
  } search{processId, &windows};
  ::EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        const auto& s = *reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == s.processId && ::IsWindowVisible(window)) s.windows->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return windows;
}

TEST(HeadlessProgram, ServesTheStreamWithoutAnyWindow) {
  ChildProcess app(WindowsPathOf(ZV_PROGRAM), {L"--headless", L"--port", L"0"});
  ASSERT_TRUE(app.Started());
  const std::optional<std::string> line = app.WaitForLine(
      [](const std::string& text) { return PortOfAddressLine(text).has_value(); }, kStartTimeout);
  ASSERT_TRUE(line.has_value()) << "no address line; standard error: " << app.ErrorOutput();

  StreamClient client(*PortOfAddressLine(*line));
  ASSERT_TRUE(client.Connected());
  EXPECT_EQ(client.ReadResponseHead(kEventTimeout), ResponseHead());
  // With a window, it would have been made before the listener started, so before the line.
  EXPECT_TRUE(WindowsOf(app.Id()).empty());
  EXPECT_TRUE(app.Running());
}

TEST(HeadlessProgram, APortAlreadyTakenIsReportedOnStandardErrorAndEndsIt) {
  const HeldPort held;
  ASSERT_TRUE(held.Listening());
  ChildProcess app(WindowsPathOf(ZV_PROGRAM),
                   {L"--headless", L"--port", std::to_wstring(held.Port())});
  ASSERT_TRUE(app.Started());
  const std::optional<DWORD> status = app.WaitForExit(kStartTimeout);
  ASSERT_TRUE(status.has_value()) << "the program still runs";
  EXPECT_EQ(*status, 1u);
  const std::string errors = app.ErrorOutput();
  // Ending, rather than waiting in a box, is itself the sign that no box was shown.
  EXPECT_TRUE(errors.starts_with("bind error\r\n")) << errors;
}

}  // namespace
}  // namespace zv::test
