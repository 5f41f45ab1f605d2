// The real program with options: what it prints for --help, --version and bad options, and the
// options at work, served to real clients (ffprobe, ffmpeg), to a reader that counts frames and
// to one that reads the frames' headers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/CommandLine.h"
#include "core/TMemoryStream.h"
#include "encoder/JpegCompressor.h"
#include "http/WireFormat.h"
#include "net/FileDescriptor.h"
#include "testing/ChildProcess.h"
#include "tests/support/JpegFile.h"
#include "tests/support/Loopback.h"
#include "tests/system/interop/TempDirectory.h"
#include "tests/system/options/HeadlessProgram.h"
#include "tests/system/window-gtk/AddressLine.h"
#include "tests/system/window-gtk/ChildEnvironment.h"
#include "tests/system/window-gtk/Deadlines.h"

namespace zv::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kClientTimeout{120};

struct Run {
  std::vector<std::string> arguments;
  int status;
  // Standard output exactly, or, for a refusal, nothing; standard error: its first words.
  std::string out;
  std::string errStart;
};

void PrintTo(const Run& run, std::ostream* out) {
  for (const std::string& argument : run.arguments) *out << argument << " ";
}

class ProgramCommandLine : public ::testing::TestWithParam<Run> {};

// The program itself prints and ends as the parser says, and refuses a bad command line before
// it listens: nothing comes on standard output, so no address line either.
TEST_P(ProgramCommandLine, PrintsAndEndsBeforeListening) {
  std::vector<std::string> argv{ZV_PROGRAM};
  argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const ProcessResult run = RunProcess(argv, kStartTimeout);
  ASSERT_TRUE(run.started);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, GetParam().status);
  EXPECT_EQ(run.out, GetParam().out);
  EXPECT_TRUE(run.err.starts_with(GetParam().errStart)) << run.err;
  if (GetParam().errStart.empty()) {
    EXPECT_EQ(run.err, "");
  }
}

const std::string kHelp = ParseCommandLine("zembroview", {"--help"}).out;
const std::string kRefusedEnd = "Try 'zembroview --help' for more information.\n";

INSTANTIATE_TEST_SUITE_P(
    Runs, ProgramCommandLine,
    ::testing::Values(
        Run{{"--help"}, 0, kHelp, ""}, Run{{"-h"}, 0, kHelp, ""},
        Run{{"--version"}, 0, std::string("zembroview ") + ZV_PROJECT_VERSION + "\n", ""},
        Run{{"--bogus"}, 2, "", "zembroview: unrecognized option '--bogus'\n" + kRefusedEnd},
        Run{{"--port", "0", "--fps", "0"}, 2, "", "zembroview: --fps: '0'"},
        Run{{"--port", "0", "--listen", "localhost"}, 2, "", "zembroview: --listen: 'localhost'"},
        Run{{"--port", "0", "--size", "7681x4320"}, 2, "", "zembroview: --size: '7681x4320'"},
        Run{{"--port", "0", "--quality", "101"}, 2, "", "zembroview: --quality: '101'"},
        Run{{"--port", "0", "--rtsp-port", "0", "--size", "642x400"},
            2,
            "",
            "zembroview: option '--rtsp-port' cannot be used with this --size: "}));

// The program, headless, on a port the system chooses, with more options.
class Program : public HeadlessProgram {
 public:
  explicit Program(const std::vector<std::string>& options)
      : HeadlessProgram(ZV_PROGRAM, options) {}
};

// What ffprobe sees at `url`: the codec and size of the first video stream.
std::string Probe(const std::string& url) {
  const ProcessResult probe =
      RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                  "stream=codec_name,width,height", "-of", "csv=p=0", url},
                 kClientTimeout);
  if (!probe.started) return "ffprobe is not installed";
  return probe.out + probe.err;
}

TEST(ProgramOptions, PortZeroServesOnThePortTheSystemChose) {
  const Program program({});
  ASSERT_FALSE(program.Url().empty()) << "no address line: " << program.Line();
  EXPECT_NE(program.Port(), 0);
  EXPECT_EQ(program.Line(), AddressLine(program.Port()));
  EXPECT_EQ(Probe(program.Url()), "mjpeg,640,400\n");
}

// libjpeg's quantisation tables for `quality`, as a file it compresses carries them.
std::map<int, JpegQuantTable> LibjpegTables(int quality) {
  constexpr int kSidePx = 16;
  const std::vector<std::uint8_t> grey(kSidePx * kSidePx * 4, 128);
  JpegCompressor compressor(quality);
  TMemoryStream file;
  compressor.Compress(grey.data(), kSidePx, kSidePx, kSidePx * 4, file);
  return ParseJpegMarkers(file.Bytes()).quantTables;
}

struct Format {
  std::vector<std::string> options;
  int widthPx;
  int heightPx;
  int quality;
};

void PrintTo(const Format& format, std::ostream* out) {
  if (format.options.empty()) *out << "no option";
  for (const std::string& option : format.options) *out << option << " ";
}

class FrameFormatOptions : public ::testing::TestWithParam<Format> {};

// The stream and the snapshot are frames of the size asked, as ffprobe sees them and as their
// headers say, with libjpeg's tables of the quality asked.
TEST_P(FrameFormatOptions, StreamAndSnapshotAreOfTheSizeAndQualityAsked) {
  const Format& format = GetParam();
  std::vector<std::string> options = format.options;
  options.insert(options.end(), {"--snapshot", "/s.jpg"});
  const Program program(options);
  ASSERT_FALSE(program.Url().empty()) << "no address line: " << program.Line();
  EXPECT_EQ(Probe(program.Url()), "mjpeg," + std::to_string(format.widthPx) + "," +
                                      std::to_string(format.heightPx) + "\n");

  LoopbackClient stream(program.Port());
  ASSERT_TRUE(stream.SendAll("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  std::string head;
  ASSERT_TRUE(ReadResponseHead(stream, head));
  StreamPart part;
  ASSERT_TRUE(ReadPart(stream, part));

  LoopbackClient snapshot(program.Port());
  ASSERT_TRUE(snapshot.SendAll("GET /s.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  std::string response;
  ASSERT_TRUE(snapshot.ReadToEnd(response));
  const std::size_t headEnd = response.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos) << response;
  const std::vector<std::uint8_t> picture(response.begin() + static_cast<long>(headEnd) + 4,
                                          response.end());

  const std::map<int, JpegQuantTable> tables = LibjpegTables(format.quality);
  ASSERT_FALSE(tables.empty());
  for (const auto& [what, jpeg] :
       {std::pair{"the stream's first frame", part.jpeg}, std::pair{"the snapshot", picture}}) {
    SCOPED_TRACE(what);
    const JpegMarkers markers = ParseJpegMarkers(jpeg);
    ASSERT_TRUE(markers.ok) << markers.error;
    EXPECT_EQ(markers.width, format.widthPx);
    EXPECT_EQ(markers.height, format.heightPx);
    ASSERT_EQ(markers.quantTables.size(), tables.size());
    for (const auto& [id, table] : tables) {
      ASSERT_EQ(markers.quantTables.count(id), 1U) << "table " << id;
      EXPECT_EQ(markers.quantTables.at(id).values, table.values) << "table " << id;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FrameFormatOptions,
    ::testing::Values(Format{{}, 640, 400, 90},
                      Format{{"--size", "320x240", "--quality", "50"}, 320, 240, 50},
                      Format{{"--size=641X401"}, 641, 401, 90},
                      Format{{"--quality", "100"}, 640, 400, 100},
                      Format{{"--quality=1", "--size", "1280x720"}, 1280, 720, 1}));

// Whether a client on loopback of the family reaches a stream on `port`: its response head.
bool Reaches(int family, std::uint16_t port) {
  const FileDescriptor socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) return false;
  timeval timeout{};
  timeout.tv_sec = kIoTimeout.count();
  ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  int connected = -1;
  if (family == AF_INET) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connected =
        ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(port);
    connected =
        ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  if (connected != 0) return false;
  const std::string_view head = ResponseHead();
  std::string got;
  char chunk[4096];
  while (got.size() < head.size()) {
    const ssize_t n = ::recv(socket.Get(), chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got.starts_with(head);
}

bool HasIPv6Loopback() {
  const FileDescriptor socket(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  return socket.Valid() &&
         ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

struct Listening {
  std::string address;
  std::string urlHost;
  bool overIPv4;
  bool overIPv6;
};

void PrintTo(const Listening& listening, std::ostream* out) { *out << listening.address; }

class ListenOption : public ::testing::TestWithParam<Listening> {};

// The stream is where --listen puts it, and only there; the address line gives a URL that a
// real client opens.
TEST_P(ListenOption, ServesOnTheAddressAndPrintsAUrlThatWorks) {
  if (!HasIPv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback address";
  const Listening& expected = GetParam();
  const Program program({"--listen", expected.address});
  ASSERT_FALSE(program.Url().empty()) << "no address line: " << program.Line();
  EXPECT_EQ(program.Url(), "http://" + expected.urlHost + ":" + std::to_string(program.Port()));
  EXPECT_EQ(Reaches(AF_INET, program.Port()), expected.overIPv4);
  EXPECT_EQ(Reaches(AF_INET6, program.Port()), expected.overIPv6);
  EXPECT_EQ(Probe(program.Url()), "mjpeg,640,400\n");
}

INSTANTIATE_TEST_SUITE_P(Addresses, ListenOption,
                         ::testing::Values(Listening{"127.0.0.1", "127.0.0.1", true, false},
                                           Listening{"::1", "[::1]", false, true},
                                           // Every IPv6 address, and IPv4 as well.
                                           Listening{"::", "[::1]", true, true}),
                         [](const ::testing::TestParamInfo<Listening>& info) {
                           return std::string(info.index == 0   ? "IPv4Loopback"
                                              : info.index == 1 ? "IPv6Loopback"
                                                                : "EveryAddress");
                         });

constexpr double kPacedRate = 25.0;
constexpr std::chrono::seconds kPacedWindow{10};

// A reader that takes every frame as fast as it comes gets the rate asked for, no more.
TEST(ProgramOptions, Fps25GivesAFlatOutReader25FramesASecond) {
  const Program program({"--fps", "25"});
  ASSERT_FALSE(program.Url().empty()) << "no address line: " << program.Line();
  LoopbackClient client(program.Port());
  std::string head;
  ASSERT_TRUE(ReadResponseHead(client, head));
  StreamPart part;
  ASSERT_TRUE(ReadPart(client, part));
  const Clock::time_point first = Clock::now();
  // The parts that arrive within the window after the first.
  int parts = 0;
  for (;;) {
    ASSERT_TRUE(ReadPart(client, part)) << "the stream ended";
    if (Clock::now() - first > kPacedWindow) break;
    ++parts;
  }
  const double rate = parts / std::chrono::duration<double>(kPacedWindow).count();
  std::printf("--fps 25: %d frames in %lld s after the first, %.2f frames per second\n", parts,
              static_cast<long long>(kPacedWindow.count()), rate);
  EXPECT_NEAR(rate, kPacedRate, 0.5);
}

constexpr std::chrono::seconds kRecordingTime{8};

// ffmpeg takes motion JPEG over HTTP for 25 frames a second: at --fps 25, a recording made by
// copying the stream lasts as long as it ran.
TEST(ProgramOptions, Fps25RecordingWithFfmpegLastsAsLongAsItRan) {
  const Program program({"--fps", "25"});
  ASSERT_FALSE(program.Url().empty()) << "no address line: " << program.Line();
  TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const std::string recording = (directory.Path() / "recording.mkv").string();

  ChildProcess ffmpeg({.argv = {"ffmpeg", "-nostdin", "-v", "error", "-i", program.Url(), "-c",
                                "copy", "-y", recording},
                       .environment = ChildEnvironment().Entries()});
  ASSERT_TRUE(ffmpeg.Started());
  // Not a synchronisation: the time it runs is what is measured. SIGINT then ends it as Ctrl+C
  // does, and it finishes the file; one signal only, since a second one makes it drop the file.
  std::this_thread::sleep_for(kRecordingTime);
  const std::optional<int> status = ffmpeg.Stop(SIGINT, kClientTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status)) << "wait status " << *status;

  const ProcessResult probe = RunProcess(
      {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", recording},
      kClientTimeout);
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  const double seconds = std::strtod(probe.out.c_str(), nullptr);
  std::printf("--fps 25: ffmpeg ran %lld s, its recording lasts %.2f s\n",
              static_cast<long long>(kRecordingTime.count()), seconds);
  const double ran = std::chrono::duration<double>(kRecordingTime).count();
  // A stream faster than 25 frames a second would make the recording longer than the time it
  // ran, and nothing else can: that bound is tight. ffmpeg's own start-up (probing the stream
  // before it records) comes out of the front of the window and takes longer on a loaded
  // machine, so the other bound only asks that most of the window was recorded at that pace.
  EXPECT_LE(seconds, 1.05 * ran);
  EXPECT_GE(seconds, 0.75 * ran);
}

}  // namespace
}  // namespace zv::test
