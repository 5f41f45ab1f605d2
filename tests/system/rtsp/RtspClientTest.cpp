// Real clients read the card over RTSP from a server in the test process: ffprobe and ffmpeg
// over UDP and TCP, and GStreamer's rtspsrc, whose depayloaded JPEGs are compared with libjpeg's
// files for the same inputs. Also how sessions begin, number their frames, count their rate and
// are freed. Release build only: the clients are heavy beside a sanitizer build's server.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <numeric>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "fault/FaultPlan.h"
#include "net/IpAddress.h"
#include "rtsp/GMainLoopThread.h"
#include "rtsp/RtspServer.h"
#include "testing/ChildProcess.h"
#include "tests/support/JpegFile.h"
#include "tests/support/Loopback.h"
#include "tests/support/ReferenceJpeg.h"
#include "tests/system/interop/CardCheck.h"
#include "tests/system/interop/ClientRuns.h"
#include "tests/system/interop/RawVideoFile.h"
#include "tests/system/interop/TempDirectory.h"
#include "tests/system/rtsp/RtspExchange.h"

namespace zv::test {
namespace {

IpAddress Loopback() { return *IpAddress::Parse("127.0.0.1"); }
// How long a freed session may take to leave the server's count: a TEARDOWN frees it at once,
// a vanished viewer within its time-out and the server's next look at the sessions.
constexpr std::chrono::seconds kSessionGone{20};

class RtspClients : public ::testing::Test {
 protected:
  void Listen(const RtspOptions& options = {}) {
    Result<std::unique_ptr<RtspServer>> listening =
        RtspServer::Listen(loop_, Loopback(), 0, options);
    ASSERT_TRUE(listening.ok()) << listening.problem();
    server_ = std::move(listening.value());
  }

  [[nodiscard]] std::string Url() const {
    return "rtsp://127.0.0.1:" + std::to_string(server_->Port()) + "/";
  }

  GMainLoopThread loop_;
  std::unique_ptr<RtspServer> server_;
};

struct Transport {
  std::string name;
  std::vector<std::string> options;
};

void PrintTo(const Transport& transport, std::ostream* out) { *out << transport.name; }

class RtspProbe : public RtspClients, public ::testing::WithParamInterface<Transport> {};

TEST_P(RtspProbe, SeesA640By400MotionJpegStream) {
  ASSERT_NO_FATAL_FAILURE(Listen());
  std::vector<std::string> argv{"ffprobe", "-v", "error"};
  argv.insert(argv.end(), GetParam().options.begin(), GetParam().options.end());
  argv.insert(argv.end(), {"-select_streams", "v:0", "-show_entries",
                           "stream=codec_name,width,height", "-of", "csv=p=0", Url()});
  const ProcessResult probe = RunProcess(argv, kClientTimeout);
  ASSERT_TRUE(probe.started) << "ffprobe is not installed";
  EXPECT_FALSE(probe.timedOut);
  EXPECT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_EQ(probe.out, "mjpeg,640,400\n") << probe.err;
  // ffprobe ends its session with a TEARDOWN, which frees it at once (the time-out is 60 s).
  EXPECT_TRUE(WaitUntil([&] { return server_->SessionCount() == 0; }, kSessionGone))
      << server_->SessionCount() << " sessions left";
}

INSTANTIATE_TEST_SUITE_P(Transports, RtspProbe,
                         ::testing::Values(Transport{"Udp", {"-rtsp_transport", "udp"}},
                                           Transport{"Tcp", {"-rtsp_transport", "tcp"}}),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                           return info.param.name;
                         });

// Over TCP nothing is lost: ffmpeg decodes the session's frames 1 to 100, each the card, in
// order; and the TEARDOWN at its end frees the session.
TEST_F(RtspClients, FfmpegOverTcpDecodesTheSessionsFramesFromOne) {
  ASSERT_NO_FATAL_FAILURE(Listen());
  const TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  EXPECT_TRUE(FfmpegReadsNumberedCards(Url(), directory.Path(), 100, {"-rtsp_transport", "tcp"}));
  EXPECT_TRUE(WaitUntil([&] { return server_->SessionCount() == 0; }, kSessionGone))
      << server_->SessionCount() << " sessions left";
}

// Over UDP a busy machine may drop a datagram even on the loopback, and ffmpeg then drops the
// frame it belonged to: of the session's frames up to the last one decoded, a tenth may be
// missing (a late first frame counts among them), but each decoded frame is the card and the
// numbers rise. The TEARDOWN at its end frees the session, as over TCP.
TEST_F(RtspClients, FfmpegOverUdpDecodesTheSessionsFramesInOrder) {
  constexpr int kFrames = 100;
  ASSERT_NO_FATAL_FAILURE(Listen());
  const TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  EXPECT_TRUE(FfmpegReadsNumberedCardsWithLosses(Url(), directory.Path(), kFrames, kFrames / 10,
                                                 {"-rtsp_transport", "udp"}));
  EXPECT_TRUE(WaitUntil([&] { return server_->SessionCount() == 0; }, kSessionGone))
      << server_->SessionCount() << " sessions left";
}

// Two sessions at once each have their own card: both number their frames from 1.
TEST_F(RtspClients, TwoSessionsAtOnceNumberTheirFramesEachFromOne) {
  ASSERT_NO_FATAL_FAILURE(Listen());
  const TempDirectory first;
  const TempDirectory second;
  ASSERT_FALSE(first.Path().empty());
  ASSERT_FALSE(second.Path().empty());
  std::future<::testing::AssertionResult> other = std::async(std::launch::async, [&] {
    return FfmpegReadsNumberedCards(Url(), second.Path(), 50, {"-rtsp_transport", "tcp"});
  });
  EXPECT_TRUE(FfmpegReadsNumberedCards(Url(), first.Path(), 50, {"-rtsp_transport", "tcp"}));
  EXPECT_TRUE(other.get());
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The entropy-coded data of a baseline file: from after the SOS segment to the EOI, which ends
// it (a reader may append a second EOI; only the data before the first one is compared).
std::vector<std::uint8_t> ScanData(std::span<const std::uint8_t> file) {
  for (std::size_t i = 2; i + 4 <= file.size();) {
    if (file[i] != 0xFF) return {};
    const int marker = file[i + 1];
    const std::size_t length = (std::size_t{file[i + 2]} << 8) | file[i + 3];
    if (marker == 0xDA) {
      const std::size_t begin = i + 2 + length;
      for (std::size_t j = begin; j + 1 < file.size(); ++j) {
        if (file[j] == 0xFF && file[j + 1] == 0xD9) {
          return {file.begin() + static_cast<long>(begin), file.begin() + static_cast<long>(j)};
        }
      }
      return {};
    }
    i += 2 + length;
  }
  return {};
}

// GStreamer's rtspsrc and rtpjpegdepay take the first `count` JPEGs of `url` back out of the
// RTP packets (over TCP, so that none is lost) into `files`.
void Depayload(const std::string& url, int count, std::vector<std::vector<std::uint8_t>>& files) {
  const TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  // identity ends the stream after its count, letting through one fewer; -e lets that end reach
  // the files before gst-launch exits.
  const ProcessResult run =
      RunProcess({"gst-launch-1.0", "-q", "-e", "rtspsrc", "location=" + url, "protocols=tcp", "!",
                  "rtpjpegdepay", "!", "identity", "eos-after=" + std::to_string(count + 1), "!",
                  "multifilesink", "location=" + (directory.Path() / "frame-%03d.jpg").string()},
                 kClientTimeout);
  ASSERT_TRUE(run.started) << "gst-launch-1.0 is not installed";
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(GstreamerSaidNothingWrong(run.err));
  for (int k = 0; k < count; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%03d.jpg", k);
    files.push_back(ReadFileBytes(directory.Path() / name));
    ASSERT_FALSE(files.back().empty()) << name;
  }
}

// GStreamer's rtspsrc and rtpjpegdepay take the JPEGs back out of the RTP packets. RFC 2435
// rebuilds each file's header, so the test compares what the packets carry: the quantisation
// tables' values and the entropy-coded data, which must be libjpeg's for the same clock, number
// and rate. The clock is fixed so that the inputs are known; the first frames come within the
// session's first second, whose rate is 0.
TEST_F(RtspClients, DepayloadedFramesCarryLibjpegsScanDataAndTables) {
  constexpr std::uint32_t kFixedTickMs = 4321;
  constexpr int kFrames = 5;
  RtspOptions options;
  options.tickMs = [] { return kFixedTickMs; };
  ASSERT_NO_FATAL_FAILURE(Listen(options));
  std::vector<std::vector<std::uint8_t>> files;
  ASSERT_NO_FATAL_FAILURE(Depayload(Url(), kFrames, files));

  ReferenceJpeg reference{FrameFormat{}};
  for (int k = 0; k < kFrames; ++k) {
    const std::string name = "frame " + std::to_string(k + 1);
    const std::vector<std::uint8_t>& got = files[static_cast<std::size_t>(k)];
    const std::vector<std::uint8_t> expected = reference.Encode(kFixedTickMs, k + 1, 0);
    const JpegMarkers gotMarkers = ParseJpegMarkers(got);
    const JpegMarkers expectedMarkers = ParseJpegMarkers(expected);
    ASSERT_TRUE(gotMarkers.ok) << name << ": " << gotMarkers.error;
    ASSERT_TRUE(expectedMarkers.ok) << expectedMarkers.error;
    EXPECT_EQ(gotMarkers.width, 640) << name;
    EXPECT_EQ(gotMarkers.height, 400) << name;
    ASSERT_EQ(gotMarkers.quantTables.size(), expectedMarkers.quantTables.size()) << name;
    for (const auto& [id, table] : expectedMarkers.quantTables) {
      ASSERT_TRUE(gotMarkers.quantTables.contains(id)) << name << " lacks table " << id;
      EXPECT_EQ(gotMarkers.quantTables.at(id).values, table.values) << name << " table " << id;
    }
    const std::vector<std::uint8_t> gotScan = ScanData(got);
    ASSERT_FALSE(gotScan.empty()) << name;
    EXPECT_TRUE(gotScan == ScanData(expected))
        << name << " (frame " << k + 1 << "): " << gotScan.size() << " bytes of scan data, "
        << ScanData(expected).size() << " expected";
  }
}

// The faults that act on frames act on a session's frames as on an HTTP stream's: a corrupted
// frame keeps its size and all but a few bytes of its scan data; a frozen one is the last frame
// again, after which the numbers go on by parts. The clock is fixed, and the frames come within
// the session's first second, so that each is libjpeg's for its number alone.
TEST_F(RtspClients, TheFaultsOnFramesActOnTheSessionsFrames) {
  constexpr std::uint32_t kFixedTickMs = 4321;
  constexpr int kFrames = 8;
  ReferenceJpeg reference{FrameFormat{}};
  const auto scanOf = [&](int number) {
    return ScanData(reference.Encode(kFixedTickMs, number, 0));
  };
  for (const std::string fault : {"corrupt:p=1", "freeze:after=2,for=100ms"}) {
    SCOPED_TRACE(fault);
    auto plan = std::make_shared<FaultPlan>();
    plan->faults = {ParseFault(fault).value()};
    plan->seed = 3;
    RtspOptions options;
    options.tickMs = [] { return kFixedTickMs; };
    options.faults = plan;
    ASSERT_NO_FATAL_FAILURE(Listen(options));
    std::vector<std::vector<std::uint8_t>> files;
    ASSERT_NO_FATAL_FAILURE(Depayload(Url(), kFrames, files));
    std::vector<std::vector<std::uint8_t>> scans;
    for (const auto& file : files) scans.push_back(ScanData(file));
    if (fault.starts_with("corrupt")) {
      for (int k = 0; k < kFrames; ++k) {
        const std::vector<std::uint8_t> expected = scanOf(k + 1);
        const auto& got = scans[static_cast<std::size_t>(k)];
        ASSERT_EQ(got.size(), expected.size()) << "frame " << k + 1;
        const auto changed = std::inner_product(got.begin(), got.end(), expected.begin(), 0,
                                                std::plus<>(), std::not_equal_to<>());
        EXPECT_GE(changed, 1) << "frame " << k + 1;
        EXPECT_LE(changed, kCorruptBytesPerFrame) << "frame " << k + 1;
      }
    } else {
      EXPECT_EQ(scans[0], scanOf(1));
      EXPECT_EQ(scans[1], scanOf(2));
      // Part 3 is due 40 ms after part 2, within the freeze.
      EXPECT_EQ(scans[2], scans[1]);
      // After it, a part is the frame of its own number.
      EXPECT_EQ(scans[kFrames - 1], scanOf(kFrames));
    }
    server_.reset();
  }
}

// A session's rate is the JPEG bytes handed to it over the whole seconds since its first frame,
// as an HTTP stream counts: 0 within the first second, then its bytes so far over 1, then over 2.
// The clock is fixed, so that each frame is libjpeg's file for its number and rate alone, and the
// bytes before a frame are the sizes of libjpeg's files for the frames before it (the server's
// are those files byte for byte). When each rate was worked out is known only within bounds: no
// frame is made before it is due, frame k at (k - 1) / 25 s, nor after the run ended. So each
// frame must show the rate of some whole number of seconds within those bounds, one that never
// goes back. A rate stuck at 0 fails from the second second on; one of the wrong bytes (those of
// the rebuilt files the client sees, or one frame too many or too few) shows another text.
TEST_F(RtspClients, TheRateIsTheBytesHandedToTheSessionOverItsWholeSeconds) {
  constexpr std::uint32_t kFixedTickMs = 4321;
  // Frame 62's rate is worked out as frame 61 is handed over, at least 2.4 s into the session.
  constexpr int kFrames = 62;
  RtspOptions options;
  options.tickMs = [] { return kFixedTickMs; };
  ASSERT_NO_FATAL_FAILURE(Listen(options));
  std::vector<std::vector<std::uint8_t>> files;
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(Depayload(Url(), kFrames, files));
  // The session began after the run did, so no rate can have counted more whole seconds.
  const auto mostSeconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begun)
          .count());

  ReferenceJpeg reference{FrameFormat{}};
  std::int64_t bytesBefore = 0;
  int seconds = 0;
  for (int number = 1; number <= kFrames; ++number) {
    const std::vector<std::uint8_t> gotScan = ScanData(files[static_cast<std::size_t>(number - 1)]);
    ASSERT_FALSE(gotScan.empty()) << "frame " << number;
    // Frame `number - 1`, due (number - 2) / 25 s into the session, counted the bytes so far.
    const int leastSeconds =
        number < 2 ? 0 : static_cast<int>(std::floor((number - 2) / options.framesPerSecond));
    std::vector<std::uint8_t> matched;
    for (int s = std::max(seconds, leastSeconds); s <= mostSeconds && matched.empty(); ++s) {
      const auto rate = static_cast<std::int32_t>(s == 0 ? 0 : bytesBefore / s);
      std::vector<std::uint8_t> expected = reference.Encode(kFixedTickMs, number, rate);
      if (ScanData(expected) == gotScan) {
        matched = std::move(expected);
        seconds = s;
      }
    }
    ASSERT_FALSE(matched.empty()) << "frame " << number << " shows none of the rates of "
                                  << bytesBefore << " bytes over "
                                  << std::max(seconds, leastSeconds) << " to " << mostSeconds
                                  << " whole seconds";
    bytesBefore += static_cast<std::int64_t>(matched.size());
  }
}

// GStreamer's jpegdec shows a session's frames as the card, numbered from 1 in order.
TEST_F(RtspClients, GstreamersJpegdecShowsTheSessionsCardsInOrder) {
  constexpr int kFrames = 30;
  ASSERT_NO_FATAL_FAILURE(Listen());
  const TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const std::filesystem::path output = directory.Path() / "frames.rgb";
  const ProcessResult run = DecodeWithGstreamer(Url(), output, kFrames);
  ASSERT_TRUE(run.started) << "gst-launch-1.0 is not installed";
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(GstreamerSaidNothingWrong(run.err));
  RawVideoFile frames(output, RawPixelFormat::Rgb24PaddedRows, kFrameWidthPx, kFrameHeightPx);
  EXPECT_TRUE(ShowsNumberedCards(frames, kFrames));
}

// OpenCV's VideoCapture (through its FFmpeg reader, told to use TCP so that no frame is lost)
// shows a session's frames as the card, numbered from 1 in order.
TEST_F(RtspClients, OpenCvShowsTheSessionsCardsInOrder) {
  constexpr int kFrames = 30;
  ASSERT_NO_FATAL_FAILURE(Listen());
  const TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const std::filesystem::path output = directory.Path() / "frames.bgr";
  // Its frames are blue, green and red; the card is grey throughout, so they read as RGB.
  const std::string script =
      "import os, sys\n"
      "os.environ['OPENCV_FFMPEG_CAPTURE_OPTIONS'] = 'rtsp_transport;tcp'\n"
      "import cv2\n"
      "capture = cv2.VideoCapture(sys.argv[1], cv2.CAP_FFMPEG)\n"
      "with open(sys.argv[3], 'wb') as out:\n"
      "    for _ in range(int(sys.argv[2])):\n"
      "        ok, frame = capture.read()\n"
      "        if not ok:\n"
      "            sys.exit('no frame')\n"
      "        out.write(frame.tobytes())\n";
  // Debian's Python, whose cv2 is the package's, whatever python3 comes first on the PATH.
  const ProcessResult run = RunProcess(
      {"/usr/bin/python3", "-c", script, Url(), std::to_string(kFrames), output.string()},
      kClientTimeout);
  ASSERT_TRUE(run.started) << "/usr/bin/python3 is not installed";
  EXPECT_FALSE(run.timedOut);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  RawVideoFile frames(output, RawPixelFormat::Rgb24, kFrameWidthPx, kFrameHeightPx);
  EXPECT_TRUE(ShowsNumberedCards(frames, kFrames));
}

// A viewer over UDP that vanishes without a TEARDOWN, its RTSP connection left open as a
// machine that went away leaves it, and that never sends RTCP, is freed by the session's
// time-out.
TEST_F(RtspClients, AVanishedUdpViewerIsFreedByTheSessionTimeout) {
  RtspOptions options;
  options.sessionTimeout = std::chrono::seconds(1);
  ASSERT_NO_FATAL_FAILURE(Listen(options));
  RtspExchange rtsp(server_->Port());
  ASSERT_TRUE(rtsp.Connected());
  ASSERT_EQ(rtsp.Request("DESCRIBE", "/", "Accept: application/sdp\r\n").status, 200);
  // Ports nothing listens on: the datagrams sent there are lost, as to a vanished machine.
  const RtspResponse setup =
      rtsp.Request("SETUP", "/stream=0", "Transport: RTP/AVP;unicast;client_port=9-10\r\n");
  ASSERT_EQ(setup.status, 200) << setup.head;
  const std::string field = FieldOf(setup.head, "Session");
  const std::string session = field.substr(0, field.find(';'));
  ASSERT_FALSE(session.empty()) << setup.head;
  ASSERT_EQ(rtsp.Request("PLAY", "/", "Session: " + session + "\r\n").status, 200);
  EXPECT_EQ(server_->SessionCount(), 1U);
  EXPECT_TRUE(WaitUntil([&] { return server_->SessionCount() == 0; }, kSessionGone))
      << server_->SessionCount() << " sessions left";
}

}  // namespace
}  // namespace zv::test
