// The stream server in a process of its own, for tests that change what applies to a whole
// process and for the measuring scripts. Usage:
//   zv_load_server [--size WxH] [--quality Q] [--cameras N] [--label TEXT] [max-open-descriptors]
// It lowers its own descriptor limit when given one, and otherwise raises it to the hard limit,
// so that thousands of connections can be served at once. It starts N cameras (one without
// --cameras), each a listener on a port the system chooses, prints their ports on one line of
// standard output, separated by spaces, and serves until its standard input ends, frames of the
// size and quality given (as the program's options of the same names), the card's own 640 x 400
// at quality 90 without them. --label is the program's label pattern ("%n" the camera's number,
// "%p" its port). Reports go to standard error, one line each, as on a machine without a display.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/AllocatorArenas.h"
#include "core/Constants.h"
#include "net/IpAddress.h"
#include "net/Socket.h"
#include "server/CameraSet.h"
#include "server/LabelPattern.h"
#include "server/StreamOptions.h"
#include "testcard/FrameSize.h"
#include "testing/EndOfInput.h"
#include "ui/ConsoleUi.h"

namespace {

constexpr const char* kUsage =
    "usage: zv_load_server [--size WxH] [--quality Q] [--cameras N] [--label TEXT] "
    "[max-open-descriptors]\n";

// A whole number from `low` to `high` in plain digits, or nothing.
std::optional<int> ParseNumber(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

// Sets the soft descriptor limit to `wanted`, or raises it as far as the hard limit allows when
// `wanted` is nothing. False, with the reason on standard error, if the system refuses.
bool SetDescriptorLimit(std::optional<rlim_t> wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    std::perror("getrlimit");
    return false;
  }
  if (wanted) {
    limit.rlim_cur = *wanted;
  } else if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
  } else {
    return true;
  }
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    std::perror("setrlimit");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does, so that its memory is measured as the program would use it.
  zv::LimitAllocatorArenas();
  zv::StreamOptions options;
  int cameraCount = 1;
  std::string labelPattern;
  std::optional<rlim_t> descriptorLimit;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool valued = argument == "--size" || argument == "--quality" ||
                        argument == "--cameras" || argument == "--label";
    if (valued && i + 1 == argc) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    if (argument == "--size") {
      const std::optional<zv::FrameSize> size = zv::ParseFrameSize(argv[++i]);
      if (!size || !zv::FrameSizeAllowed(*size)) {
        std::fprintf(stderr, "zv_load_server: '%s' is not a frame size WxH\n%s", argv[i], kUsage);
        return 2;
      }
      options.format.size = *size;
    } else if (argument == "--quality") {
      const std::optional<int> quality =
          ParseNumber(argv[++i], zv::kJpegQualityMin, zv::kJpegQualityMax);
      if (!quality) {
        std::fprintf(stderr, "zv_load_server: '%s' is not a JPEG quality (1 to 100)\n%s", argv[i],
                     kUsage);
        return 2;
      }
      options.format.quality = *quality;
    } else if (argument == "--cameras") {
      const std::optional<int> count = ParseNumber(argv[++i], 1, zv::kMaxCameras);
      if (!count) {
        std::fprintf(stderr, "zv_load_server: '%s' is not a number of cameras (1 to %d)\n%s",
                     argv[i], zv::kMaxCameras, kUsage);
        return 2;
      }
      cameraCount = *count;
    } else if (argument == "--label") {
      labelPattern = argv[++i];
      if (const std::optional<std::string> problem = zv::LabelPatternProblem(labelPattern)) {
        std::fprintf(stderr, "zv_load_server: --label: %s\n%s", problem->c_str(), kUsage);
        return 2;
      }
    } else {
      const std::optional<int> limit = ParseNumber(argument, 1, 1 << 30);
      if (!limit) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      descriptorLimit = static_cast<rlim_t>(*limit);
    }
  }
  if (!SetDescriptorLimit(descriptorLimit)) return EXIT_FAILURE;
  zv::IgnoreSigPipe();
  zv::ConsoleUi ui;
  zv::CameraSet cameras(ui, zv::IpAddress::AnyIPv4(), 0, cameraCount, options, labelPattern);
  cameras.Start();
  const std::vector<std::optional<std::uint16_t>> ports = cameras.WaitUntilListening();
  // A lone camera has told of its failure itself; several are told of here, one line each.
  for (const zv::CameraFailure& failure : cameras.Failures()) {
    if (cameraCount > 1) {
      std::fprintf(stderr, "zv_load_server: camera %d: %s\n", failure.number,
                   failure.failure.report.c_str());
    }
  }
  std::string line;
  for (const std::optional<std::uint16_t>& port : ports) {
    if (!port) return EXIT_FAILURE;
    if (!line.empty()) line += ' ';
    line += std::to_string(*port);
  }
  line += '\n';
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);

  // The test closes the pipe to end the server; so does its own end, however it comes.
  zv::test::WaitForEndOfInput();
  // Workers may still be running: the process ends without running destructors under them,
  // as the program itself does when its window closes.
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}
