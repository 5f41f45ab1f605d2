/*
 * Binds each command line option to a field of one options struct, so that the struct's initial
 * values serve as the defaults. CLI11 checks the ranges while it parses. The frame size and the
 * report format pass through local variables and are copied into the struct only after a
 * successful parse. The caller gets either the filled struct or an exit status.
 */
#include "bench/load/RtspLoadOptions.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "bench/load/LoadCommon.h"
#include "core/Constants.h"
#include "testcard/FrameSize.h"

namespace zv::load {

std::variant<RtspLoadOptions, int> ParseRtspLoadOptions(int argc, char** argv) {
  RtspLoadOptions options;
  // Starts as the default size written as text, so a default and a given size take the same way
  // through the parser below.
  std::string frameSize = FrameSizeText(options.frameFormat.size);
  CLI::App app{
      "Plays many RTSP sessions of rtsp://127.0.0.1:PORT/ at once over TCP with GStreamer's "
      "rtspsrc and rtpjpegdepay, and reports the sessions' frame rates over a measured window "
      "after a warm-up, lost packets, frame ages read from the clock drawn on the frames, and "
      "the server's and its own processor time and memory. Exits with status 1 if a session "
      "did not connect or failed."};
  // Required because the field's initial 0 is no port; the upper bound keeps the value within its
  // 16 bits.
  app.add_option("--port", options.port, "RTSP port of the server on 127.0.0.1")
      ->required()
      ->check(CLI::Range(1, 65535));
  app.add_option("--sessions", options.sessions, "RTSP sessions played at the same time")
      ->check(CLI::Range(1, 10000))
      ->capture_default_str();
  app.add_option("--seconds", options.seconds, "length of the measured window")
      ->check(CLI::Range(0.1, 86400.0))
      ->capture_default_str();
  app.add_option("--warmup", options.warmupSeconds,
                 "seconds from the sessions' start to the measured window, not measured")
      ->check(CLI::Range(0.0, 3600.0))
      ->capture_default_str();
  // Without the option the field stays 0, which means no sampling; an explicit 0 is refused.
  app.add_option("--pid", options.serverPid,
                 "server process to sample: resident memory before the sessions start, and "
                 "processor time and resident memory at the window's start and end")
      ->check(CLI::PositiveNumber);
  AddFrameFormatOptions(app, frameSize, options.frameFormat, "where the clock is read");
  app.add_option("--age-every", options.ageEvery,
                 "read the clock drawn on every Kth frame of a session, for frame ages; 0 reads "
                 "none")
      ->check(CLI::Range(0, 1000000))
      ->capture_default_str();
  bool json = false;
  app.add_flag("--json", json, "print the summary as one line of JSON");

  try {
    // CLI11 throws for --help too; exit() prints the fitting text and returns 0 for help, another
    // status for an error.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  }
  // Dereferenced without a test, so this relies on the parse having refused a malformed size such
  // as "640".
  options.frameFormat.size = *ParseFrameSize(frameSize);
  if (json) options.format = ReportFormat::Json;
  return options;
}

}  // namespace zv::load
