// What real clients do when the camera commits each fault, checked against the table the README
// shows (client-behaviour.tsv): each client reads 20 frames at 25 frames a second, and what it
// did is put in the table's words.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "testing/ChildProcess.h"
#include "tests/system/fault/FaultWire.h"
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

// What a client's run came to, in the table's words.
std::string Behaviour(const ProcessResult& run, int frames, bool saidErrors) {
  if (run.timedOut) return "hangs";
  if (run.exitCode != 0) return "fails";
  if (frames < kFrames) return "stops";
  return saidErrors ? "goes-on-with-errors" : "goes-on";
}

struct ClientRun {
  ProcessResult process;
  int frames = 0;
  bool saidErrors = false;
};

ClientRun RunClient(const std::string& client, const std::string& url,
                    const std::filesystem::path& directory) {
  ClientRun run;
  const std::string output = (directory / "frames.raw").string();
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

void PrintTo(const Row& row, std::ostream* out) { *out << row.client << " against " << row.fault; }

class FaultClients : public ::testing::TestWithParam<Row> {};

TEST_P(FaultClients, DoWhatTheTableSays) {
  const Row& row = GetParam();
  RunningServer server(FaultOptions({row.fault}, 1, kFramesPerSecond));
  TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const ClientRun run = RunClient(row.client, StreamUrl(server), directory.Path());
  ASSERT_TRUE(run.process.started) << row.client;
  const std::string behaviour = Behaviour(run.process, run.frames, run.saidErrors);
  EXPECT_TRUE(OneOf(behaviour, row.behaviour))
      << behaviour << ", not " << row.behaviour << ": frames " << run.frames << ", exit "
      << run.process.exitCode << ", said:\n"
      << run.process.err.substr(0, 2000);
  if (row.frames != "-") {
    EXPECT_TRUE(OneOf(std::to_string(run.frames), row.frames))
        << run.frames << " frames, not " << row.frames;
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
