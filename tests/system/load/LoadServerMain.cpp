// The stream server in a process of its own, for tests that change what applies to a whole
// process. Usage: zv_load_server [--size WxH] [--quality Q] [max-open-descriptors]
// It lowers its own descriptor limit when given one, listens on a port the system chooses,
// prints that port on a line of standard output, and serves until its standard input ends,
// frames of the size and quality given (as the program's options of the same names), the card's
// own 640 x 400 at quality 90 without them. Reports go to standard error, one line each, as on a
// machine without a display.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/AllocatorArenas.h"
#include "core/Constants.h"
#include "net/IpAddress.h"
#include "net/Socket.h"
#include "server/StreamOptions.h"
#include "server/THTTPServer.h"
#include "testcard/FrameSize.h"
#include "ui/ConsoleUi.h"

namespace {

constexpr const char* kUsage =
    "usage: zv_load_server [--size WxH] [--quality Q] [max-open-descriptors]\n";

// A quality from kJpegQualityMin to kJpegQualityMax in plain digits, or nothing.
std::optional<int> ParseQuality(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      value < zv::kJpegQualityMin || value > zv::kJpegQualityMax) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does, so that its memory is measured as the program would use it.
  zv::LimitAllocatorArenas();
  zv::StreamOptions options;
  const char* descriptorLimit = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool valued = argument == "--size" || argument == "--quality";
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
      const std::optional<int> quality = ParseQuality(argv[++i]);
      if (!quality) {
        std::fprintf(stderr, "zv_load_server: '%s' is not a JPEG quality (1 to 100)\n%s", argv[i],
                     kUsage);
        return 2;
      }
      options.format.quality = *quality;
    } else {
      descriptorLimit = argv[i];
    }
  }
  if (descriptorLimit != nullptr) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::stoul(descriptorLimit);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      std::perror("setrlimit");
      return EXIT_FAILURE;
    }
  }
  zv::IgnoreSigPipe();
  zv::ConsoleUi ui;
  zv::THTTPServer server(ui, zv::IpAddress::AnyIPv4(), 0, options);
  server.Start();
  const auto port = server.WaitUntilListening();
  if (!port) return EXIT_FAILURE;  // Its report is on standard error already.
  std::printf("%u\n", unsigned{*port});
  std::fflush(stdout);

  // The test closes the pipe to end the server; so does its own end, however it comes.
  char byte = 0;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 0 || (got < 0 && errno != EINTR)) break;
  }
  // Workers may still be running: the process ends without running destructors under them,
  // as the program itself does when its window closes.
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}
