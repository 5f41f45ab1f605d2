// What real clients do when the camera commits each fault, checked against the table the README
// shows (client-behaviour.tsv): each client reads 20 frames at 25 frames a second, and what it
// did is put in the table's words.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "net/IpAddress.h"
#include "net/Socket.h"
#include "testing/ChildProcess.h"
#include "tests/system/fault/FaultWire.h"
#include "tests/system/interop/ClientRuns.h"
#include "tests/system/interop/StreamUrl.h"
#include "tests/system/interop/TempDirectory.h"

namespace zv::test {
namespace {

constexpr int kFrames = 20;
constexpr double kFramesPerSecond = 25;
// No fault of the table keeps a client waiting for more than a few seconds; one still running
// after this hangs.
constexpr std::chrono::seconds kClientLimit{40};
constexpr std::size_t kGreyFrameBytes =
    static_cast<std::size_t>(kFrameWidthPx) * static_cast<std::size_t>(kFrameHeightPx);

struct Row {
  std::string fault;
  std::string client;
  std::string behaviour;
  std::string frames;
};

std::vector<Row> ReadTable() {
  std::vector<Row> rows;
  std::ifstream file(ZV_FAULT_CLIENTS_TABLE);
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line.starts_with('#')) continue;
    std::istringstream fields(line);
    Row row;
    std::getline(fields, row.fault, '\t');
    std::getline(fields, row.client, '\t');
    std::getline(fields, row.behaviour, '\t');
    std::getline(fields, row.frames, '\t');
    rows.push_back(row);
  }
  return rows;
}

// Chromium's <img>: the page shows the stream and, every few milliseconds, draws the image into
// a small canvas and counts the pictures it has not seen just before, which are the frames
// shown. It watches until it has seen the frames asked or for 4 s, then writes what it saw in
// #result: "frames=N;errors=E", E the image's error events (a broken image). Chromium dumps
// the page at its load event; a second image, from a port that never answers, holds that back
// until the page is done watching and drops it. The page reads the stream's pixels from a
// file:// page, which a browser allows only with web security off.
constexpr const char* kWatchingPage = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><pre id="result"></pre><script>
const query = new URLSearchParams(location.search);
const wanted = Number(query.get('frames'));
const canvas = document.createElement('canvas');
canvas.width = 64;
canvas.height = 40;
const context = canvas.getContext('2d', {willReadFrequently: true});
let frames = 0;
let errors = 0;
let last = '';
function show() {
  document.getElementById('result').textContent = 'frames=' + frames + ';errors=' + errors;
}
const stream = new Image();
stream.onerror = () => { ++errors; show(); };
stream.src = query.get('stream');
document.body.appendChild(stream);
const holder = new Image();
holder.src = query.get('holder');
const start = performance.now();
const timer = setInterval(() => {
  if (stream.complete && stream.naturalWidth > 0) {
    context.drawImage(stream, 0, 0, canvas.width, canvas.height);
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let hash = 0;
    for (let i = 0; i < data.length; i += 4) hash = (hash * 31 + data[i]) | 0;
    if (String(hash) !== last) {
      last = String(hash);
      ++frames;
    }
  }
  show();
  if (frames >= wanted || performance.now() - start > 4000) {
    clearInterval(timer);
    holder.src = 'data:,';
  }
}, 5);
</script></body></html>
)html";

// What the page wrote for `key` in #result, or -1.
int PageCount(const std::string& dom, const std::string& key) {
  const std::size_t at = dom.find(key + "=");
  if (at == std::string::npos) return -1;
  return std::atoi(dom.c_str() + at + key.size() + 1);
}

struct ClientRun {
  ProcessResult process;
  int frames = 0;
  bool saidErrors = false;
  // Failed in a way its exit status does not tell (Chromium's broken image).
  bool failed = false;
};

// What a client's run came to, in the table's words.
std::string Behaviour(const ClientRun& run) {
  if (run.process.timedOut) return "hangs";
  if (run.process.exitCode != 0 || run.failed) return "fails";
  if (run.frames < kFrames) return "stops";
  return run.saidErrors ? "goes-on-with-errors" : "goes-on";
}

ClientRun RunClient(const std::string& client, const std::string& url,
                    const std::filesystem::path& directory) {
  ClientRun run;
  const std::string output = (directory / "frames.raw").string();
  if (client == "chromium") {
    // A listener nobody accepts from: the TCP handshake completes and no answer ever comes.
    SysResult<FileDescriptor> holder = CreateTcpSocket();
    const IpAddress loopback = *IpAddress::Parse("127.0.0.1");
    EXPECT_TRUE(holder.ok() && Bind(holder.value, loopback, 0).ok() &&
                Listen(holder.value, 16).ok());
    const SysResult<std::uint16_t> holderPort = LocalPort(holder.value);
    const std::filesystem::path page = directory / "page.html";
    std::ofstream(page) << kWatchingPage;
    const std::string pageUrl =
        "file://" + page.string() + "?frames=" + std::to_string(kFrames) + "&stream=" + url +
        "&holder=http://127.0.0.1:" + std::to_string(holderPort.value) + "/";
    run.process = RunHeadlessChromium(directory / "profile",
                                      {"--disable-web-security", "--dump-dom", pageUrl});
    run.frames = std::max(0, PageCount(run.process.out, "frames"));
    // A broken image is the page's failure; Chromium itself ends well either way.
    run.failed = PageCount(run.process.out, "errors") != 0;
    return run;
  }
  if (client == "ffmpeg") {
    run.process = RunProcess(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", url, "-frames:v",
         std::to_string(kFrames), "-f", "rawvideo", "-pix_fmt", "gray", "-y", output},
        kClientLimit);
  } else if (client == "gstreamer") {
    // identity lets through one frame fewer than its count, then ends the stream.
    run.process = RunProcess(
        {"gst-launch-1.0", "-q", "-e", "souphttpsrc", "location=" + url, "!", "multipartdemux", "!",
         "jpegdec", "!", "videoconvert", "!", "video/x-raw,format=GRAY8", "!", "identity",
         "eos-after=" + std::to_string(kFrames + 1), "!", "filesink", "location=" + output},
        kClientLimit);
  } else {
    // Debian's Python, whose cv2 is the package's, whatever python3 comes first on the PATH.
    const std::string script =
        "import sys\n"
        "import cv2\n"
        "capture = cv2.VideoCapture(sys.argv[1])\n"
        "frames = 0\n"
        "while frames < int(sys.argv[2]):\n"
        "    ok, frame = capture.read()\n"
        "    if not ok:\n"
        "        break\n"
        "    frames += 1\n"
        "print(frames)\n";
    run.process =
        RunProcess({"/usr/bin/python3", "-c", script, url, std::to_string(kFrames)}, kClientLimit);
    run.frames = run.process.exitCode == 0 ? std::stoi("0" + run.process.out) : 0;
    // OpenCV's own readers say what the decoder met on standard error.
    run.saidErrors = run.process.err.find("error") != std::string::npos ||
                     run.process.err.find("overread") != std::string::npos;
    return run;
  }
  std::error_code error;
  const auto bytes = std::filesystem::file_size(output, error);
  run.frames = error ? 0 : static_cast<int>(bytes / kGreyFrameBytes);
  run.saidErrors = !run.process.err.empty();
  return run;
}

// Whether `value` is one of the table's alternatives, split by |.
bool OneOf(const std::string& value, const std::string& alternatives) {
  std::istringstream list(alternatives);
  std::string alternative;
  while (std::getline(list, alternative, '|')) {
    if (alternative == value) return true;
  }
  return false;
}

// Counts the connections the server was asked for.
class ConnectionCount final : public ServerEvents {
 public:
  void ConnectionStarted(const Endpoint& /*peer*/) override { ++started_; }
  [[nodiscard]] int Started() const { return started_.load(); }

 private:
  std::atomic<int> started_{0};
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.client << " against " << row.fault; }

class FaultClients : public ::testing::TestWithParam<Row> {};

TEST_P(FaultClients, DoWhatTheTableSays) {
  const Row& row = GetParam();
  StreamOptions options = FaultOptions({row.fault}, 1, kFramesPerSecond);
  const auto connections = std::make_shared<ConnectionCount>();
  options.events = connections;
  RunningServer server(options);
  TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const ClientRun run = RunClient(row.client, StreamUrl(server), directory.Path());
  ASSERT_TRUE(run.process.started) << row.client;
  const std::string behaviour = Behaviour(run);
  EXPECT_TRUE(OneOf(behaviour, row.behaviour))
      << behaviour << ", not " << row.behaviour << ": frames " << run.frames << ", exit "
      << run.process.exitCode << ", said:\n"
      << run.process.err.substr(0, 2000);
  if (row.frames != "-") {
    EXPECT_TRUE(OneOf(std::to_string(run.frames), row.frames))
        << run.frames << " frames, not " << row.frames;
  }
  // An image whose stream ended stays as it is: Chromium does not ask for it again.
  if (row.client == "chromium" && behaviour == "stops") {
    EXPECT_EQ(connections->Started(), 1);
  }
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name = info.param.client + "_" + info.param.fault;
  for (char& c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, FaultClients, ::testing::ValuesIn(ReadTable()), RowName);

}  // namespace
}  // namespace zv::test
