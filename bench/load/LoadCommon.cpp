/*
 * Registers with CLI11 the options that describe the server's frames, and raises the process's
 * descriptor limit.
 */
#include "bench/load/LoadCommon.h"

#include <sys/resource.h>

#include <optional>

#include "core/Constants.h"
#include "testcard/FrameSize.h"

namespace zv::load {

void AddFrameFormatOptions(CLI::App& app, std::string& frameSize, FrameFormat& format,
                           std::string_view use) {
  app.add_option("--size", frameSize,
                 "size of the server's frames, WxH (as its --size): " + std::string(use))
      ->check(CLI::Validator(
          [](const std::string& text) {
            // CLI11 takes an empty string as acceptance and any other as the error to show. Text
            // that passes here parsed once already, so the caller can parse it again without
            // testing the result.
            const std::optional<FrameSize> size = ParseFrameSize(text);
            return size && FrameSizeAllowed(*size) ? std::string()
                                                   : "'" + text + "' is not a frame size WxH";
          },
          "WxH"))
      ->capture_default_str();
  app.add_option("--quality", format.quality,
                 "JPEG quality of the server's frames (as its --quality): how far the clock's "
                 "digits may be blurred")
      ->check(CLI::Range(kJpegQualityMin, kJpegQualityMax))
      ->capture_default_str();
}

void RaiseDescriptorLimit() {
  rlimit limit{};
  // With the soft limit already at the hard one there is nothing to gain, so the call ends early.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace zv::load
