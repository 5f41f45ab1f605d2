// zembroview.exe, the Windows program, under Wine: Linux's own clients, ffprobe and ffmpeg, read
// its stream over loopback, and the card check of the other interoperability tests looks at the
// frames they decode. Then the program is ended in each of the ways Wine offers, with a client
// connected, and must leave nothing behind. This is a Linux program, built by the Linux builds
// and run by the Windows build's tests (tests/CMakeLists.txt), which name the program and Wine's
// loader; scripts/test-windows.sh prepares the Wine prefix and the display.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "testing/ChildProcess.h"
#include "tests/support/JpegFile.h"
#include "tests/support/Loopback.h"
#include "tests/system/interop/CardCheck.h"
#include "tests/system/interop/ClientRuns.h"
#include "tests/system/interop/FrameCount.h"
#include "tests/system/interop/TempDirectory.h"
#include "tests/system/interop/WineProgram.h"
#include "tests/system/interop/WineTools.h"
#include "tests/system/window-gtk/Deadlines.h"

namespace zv::test {
namespace {

// The Windows program draws its texts with GDI, whose "Arial" under Wine is Liberation Sans
// hinted at GDI's own sizes, so its frame numbers are not the pixels this process draws: the
// cell of numbers 1 to 100 differs from this process's drawing of the same number in 49 to 199
// pixels, and from that of a neighbouring number in as few as 133, where the number check allows
// 40 for the blur of compression. So the frames a client decodes are compared with the program's
// own drawing: the frames of a connection of its own, decoded by libjpeg, the n-th of which has
// number n. The cells of ffmpeg's frames and of those match to within one level of grey, and
// neighbouring numbers differ in 88 pixels or more. That the n-th of those frames shows the
// number n is checked against this process's drawing, as the nearest of n - 1, n and n + 1.
constexpr int kReferenceFrames = kClientFrames + 1;

// GDI's ascent of that font is 36 pixels, Cairo's 37: GDI draws the same line a row higher.
// Compared a row apart, the program's frames 1 to 101 differ from this process's drawing of their
// own numbers in 7 to 94 pixels of the cell and from that of a neighbouring number in 104 or
// more, and the own number is the nearer by at least 60 pixels in every frame.
constexpr int kGdiTextRowsHigher = 1;

// Reads `count` more parts of the stream and decodes each with libjpeg.
::testing::AssertionResult ReadFrames(LoopbackClient& client, int count,
                                      std::vector<DecodedImage>& frames) {
  for (int index = 0; index < count; ++index) {
    StreamPart part;
    if (!ReadPart(client, part)) {
      return ::testing::AssertionFailure()
             << "the stream ended or broke after " << frames.size() << " parts";
    }
    frames.push_back(DecodeJpeg(part.jpeg.data(), part.jpeg.size()));
    if (!frames.back().ok) {
      return ::testing::AssertionFailure()
             << "part " << frames.size() << " does not decode: " << frames.back().error;
    }
  }
  return ::testing::AssertionSuccess();
}

// The first `count` frames of a connection of its own to `port`.
::testing::AssertionResult ReadFirstFrames(std::uint16_t port, int count,
                                           std::vector<DecodedImage>& frames) {
  LoopbackClient client(port);
  if (!client.Connected()) return ::testing::AssertionFailure() << "cannot connect";
  std::string head;
  if (!ReadResponseHead(client, head)) return ::testing::AssertionFailure() << "no response head";
  return ReadFrames(client, count, frames);
}

// Whether a frame shows number n as the n-th of `references` does.
FrameNumberCheck SameNumberAsTheProgramDrewIt(const std::vector<DecodedImage>& references) {
  return [&references](const DecodedImage& frame, std::int32_t number) {
    if (number < 1 || static_cast<std::size_t>(number) > references.size()) {
      return ::testing::AssertionFailure() << "no frame " << number << " of the program's own";
    }
    return ShowsSameNumberAs(frame, references[static_cast<std::size_t>(number) - 1]);
  };
}

// Whether `frame`'s number cell is nearer to this process's drawing of `number` than to its
// drawing of the numbers either side.
::testing::AssertionResult NearestDrawnNumberIs(const DecodedImage& frame, std::int32_t number) {
  const int own = NumberCellMismatches(frame, DrawnCard(number), kGdiTextRowsHigher);
  for (const std::int32_t other : {number - 1, number + 1}) {
    if (other < 1) continue;
    const int mismatches = NumberCellMismatches(frame, DrawnCard(other), kGdiTextRowsHigher);
    if (mismatches <= own) {
      return ::testing::AssertionFailure()
             << "the cell differs from number " << number << " as drawn here in " << own
             << " pixels, from " << other << " in " << mismatches;
    }
  }
  return ::testing::AssertionSuccess();
}

class WindowsProgram : public ::testing::Test {
 protected:
  // Wine starts its services with the first program of a prefix, and they outlive it, holding
  // its standard output and error. wineboot starts them here, its output going to files, rather
  // than a program whose output the test reads; where they run already, it does nothing.
  static void SetUpTestSuite() {
    std::string problem;
    if (const auto wine = WineSetupFromEnvironment(problem)) RunWineTool(*wine, {"wineboot"});
  }

  void SetUp() override {
    std::string problem;
    wine_ = WineSetupFromEnvironment(problem);
    ASSERT_TRUE(wine_.has_value()) << problem;
  }

  std::optional<WineSetup> wine_;
};

TEST_F(WindowsProgram, ProbeSeesA640By400MotionJpegStream) {
  const WineProgram program(*wine_, WineProgram::Window::None, 0);
  ASSERT_NE(program.Port(), 0) << "no address line";
  const ProcessResult probe =
      RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                  "stream=codec_name,width,height", "-of", "csv=p=0", program.Url()},
                 kClientTimeout);
  ASSERT_TRUE(probe.started) << "ffprobe is not installed";
  EXPECT_FALSE(probe.timedOut);
  EXPECT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_EQ(probe.out, "mjpeg,640,400\n") << probe.err;
}

// The program's own frames, which the other tests compare the clients' frames with: each shows
// the card, and the number of its place in the stream, told apart from its neighbours.
TEST_F(WindowsProgram, ItsFramesShowTheCardAndTheirNumbersInOrder) {
  const WineProgram program(*wine_, WineProgram::Window::None, 0);
  ASSERT_NE(program.Port(), 0) << "no address line";
  std::vector<DecodedImage> frames;
  ASSERT_TRUE(ReadFirstFrames(program.Port(), kReferenceFrames, frames));
  for (std::size_t index = 0; index < frames.size(); ++index) {
    const auto number = static_cast<std::int32_t>(index + 1);
    SCOPED_TRACE("frame " + std::to_string(number));
    EXPECT_TRUE(ShowsTestCard(frames[index]));
    EXPECT_TRUE(NearestDrawnNumberIs(frames[index], number));
    if (index > 0) {
      EXPECT_FALSE(ShowsSameNumberAs(frames[index], frames[index - 1]));
    }
  }
}

// Every frame ffmpeg decodes shows the card and carries its number: the client saw the stream
// from its first frame, in order, without a gap.
TEST_F(WindowsProgram, FfmpegDecodesFramesThatShowTheCardInOrder) {
  const WineProgram program(*wine_, WineProgram::Window::None, 0);
  ASSERT_NE(program.Port(), 0) << "no address line";
  std::vector<DecodedImage> references;
  ASSERT_TRUE(ReadFirstFrames(program.Port(), kReferenceFrames, references));
  const TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  EXPECT_TRUE(FfmpegReadsNumberedCards(program.Url(), directory.Path(), kClientFrames, {},
                                       SameNumberAsTheProgramDrewIt(references)));
}

// A client that has read part of its stream and stays connected does not share it with the next
// one: ffmpeg, connecting meanwhile, gets a stream that starts at frame 1, and the first
// client's goes on from where it was.
TEST_F(WindowsProgram, ASecondClientGetsAStreamOfItsOwnWhileTheFirstStaysConnected) {
  const WineProgram program(*wine_, WineProgram::Window::None, 0);
  ASSERT_NE(program.Port(), 0) << "no address line";
  std::vector<DecodedImage> references;
  ASSERT_TRUE(ReadFirstFrames(program.Port(), kReferenceFrames, references));
  const FrameNumberCheck showsNumber = SameNumberAsTheProgramDrewIt(references);

  constexpr int kFirstClientFrames = 20;
  LoopbackClient first(program.Port());
  ASSERT_TRUE(first.Connected());
  std::string head;
  ASSERT_TRUE(ReadResponseHead(first, head));
  std::vector<DecodedImage> firstFrames;
  ASSERT_TRUE(ReadFrames(first, kFirstClientFrames, firstFrames));
  EXPECT_TRUE(showsNumber(firstFrames.back(), kFirstClientFrames));

  const TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  EXPECT_TRUE(
      FfmpegReadsNumberedCards(program.Url(), directory.Path(), kClientFrames, {}, showsNumber));

  ASSERT_TRUE(ReadFrames(first, 1, firstFrames));
  EXPECT_TRUE(ShowsTestCard(firstFrames.back()));
  EXPECT_TRUE(showsNumber(firstFrames.back(), kFirstClientFrames + 1));
}

// What the ending of the program gives its wait status.
enum class EndStatus {
  Zero,              // the program's own end
  WhateverWineGives  // an end Wine imposes on it
};

struct Ending {
  const char* name;
  WineProgram::Window window;
  // Asks the program to end; what went wrong if it could not be asked.
  ::testing::AssertionResult (*end)(const WineSetup& wine, WineProgram& program);
  EndStatus status;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

::testing::AssertionResult TaskKill(const WineSetup& wine, const std::vector<std::string>& how,
                                    const WineProgram& program) {
  std::vector<std::string> arguments{"taskkill"};
  arguments.insert(arguments.end(), how.begin(), how.end());
  arguments.insert(arguments.end(), {"/IM", program.ImageName()});
  const ProcessResult kill = RunWineTool(wine, arguments);
  if (kill.started && !kill.timedOut && kill.exitCode == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "taskkill ended with " << kill.exitCode << ": " << kill.out << kill.err;
}

class EndedProgram : public WindowsProgram, public ::testing::WithParamInterface<Ending> {};

// Ended with a client reading its stream, the program leaves no process, in Wine or in the
// system, the client's connection ends, and its port is free again at once: the program can
// start again on it while the old connection is still closing.
TEST_P(EndedProgram, LeavesNothingBehind) {
  const Ending& ending = GetParam();
  if (ending.window == WineProgram::Window::Shown) {
    const char* display = std::getenv("DISPLAY");  // NOLINT(concurrency-mt-unsafe)
    ASSERT_TRUE(display != nullptr && *display != '\0') << "a window needs DISPLAY";
  }
  WineProgram program(*wine_, ending.window, 0);
  const std::uint16_t port = program.Port();
  ASSERT_NE(port, 0) << "no address line";
  LoopbackClient client(port);
  ASSERT_TRUE(client.Connected());
  std::string head;
  ASSERT_TRUE(ReadResponseHead(client, head));
  std::vector<DecodedImage> frames;
  ASSERT_TRUE(ReadFrames(client, 1, frames));
  // What is looked for afterwards is there to be seen while it runs.
  ASSERT_EQ(WineListsProcess(*wine_, program.ImageName()), std::optional<bool>(true));
  ASSERT_TRUE(SystemRunsCommandWith(program.ImageName()));

  ASSERT_TRUE(ending.end(*wine_, program));
  const std::optional<int> status = program.WaitForExit(kEventTimeout);
  ASSERT_TRUE(status.has_value()) << "still running";
  if (ending.status == EndStatus::Zero) {
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  }
  EXPECT_TRUE(client.ReadUntilClosed()) << "the connection stays open";
  std::optional<bool> listed;
  EXPECT_TRUE(WaitUntil(
      [&] {
        listed = WineListsProcess(*wine_, program.ImageName());
        return listed == std::optional<bool>(false);
      },
      kEventTimeout))
      << (listed ? "the wineserver still has the process" : "winedbg lists no processes");
  EXPECT_FALSE(SystemRunsCommandWith(program.ImageName()));

  const WineProgram again(*wine_, WineProgram::Window::None, port);
  EXPECT_EQ(again.Port(), port) << "the port is not free again";
}

::testing::AssertionResult SendTerminationSignal(const WineSetup& /*wine*/, WineProgram& program) {
  // Wine ends a process on SIGTERM; it is killed if it has not ended within the grace.
  const std::optional<int> status = program.Stop(SIGTERM, kEventTimeout);
  if (status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) {
    return ::testing::AssertionFailure() << "SIGTERM did not end it";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TerminateThroughWine(const WineSetup& wine, WineProgram& program) {
  return TaskKill(wine, {"/F"}, program);
}

::testing::AssertionResult CloseItsWindow(const WineSetup& wine, WineProgram& program) {
  return TaskKill(wine, {}, program);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EndedProgram,
    ::testing::Values(
        // What a service manager or a shell sends a Unix process.
        Ending{"TerminationSignal", WineProgram::Window::None, SendTerminationSignal,
               EndStatus::WhateverWineGives},
        // TerminateProcess, by the wineserver.
        Ending{"TerminatedThroughWine", WineProgram::Window::None, TerminateThroughWine,
               EndStatus::WhateverWineGives},
        // WM_CLOSE to its window, as its close button sends.
        Ending{"WindowClosed", WineProgram::Window::Shown, CloseItsWindow, EndStatus::Zero}),
    [](const ::testing::TestParamInfo<Ending>& info) { return info.param.name; });

}  // namespace
}  // namespace zv::test
