/*
 * Turns the command line into a LoadOptions, or into an exit status when CLI11 ends the parse.
 * Options that map straight onto a field are bound to it and write it during the parse; the port
 * or port list, the frame size and the two format switches land in locals and are converted
 * afterwards. The validators run inside the parse, so those conversions use their results without
 * testing them again.
 */
#include "bench/load/LoadOptions.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <string>

#include "bench/load/LoadCommon.h"
#include "core/Constants.h"
#include "testcard/FrameSize.h"

namespace zv::load {

std::optional<std::vector<std::uint16_t>> ParsePortList(std::string_view text) {
  std::vector<std::uint16_t> ports;
  // For "8082,8083" the first pass finds the comma at 4, takes "8082" and drops five characters;
  // the second finds no comma, so substr takes the whole rest and the list is returned. A trailing
  // comma leaves an empty item, which is refused.
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    // from_chars stops at the first character that is not a digit, so the end must be compared as
    // well: "80x" would otherwise pass as 80. A number too large for unsigned comes back as an
    // error, not as a wrapped value.
    if (item.empty() || error != std::errc() || end != item.data() + item.size() || value < 1 ||
        value > 65535) {
      return std::nullopt;
    }
    ports.push_back(static_cast<std::uint16_t>(value));
    if (comma == std::string_view::npos) return ports;
    text.remove_prefix(comma + 1);
  }
}

std::variant<LoadOptions, int> ParseLoadOptions(int argc, char** argv) {
  LoadOptions options;
  std::uint16_t port = 0;
  std::string portList;
  // Starts as the text of the default size, so the help shows it and the conversion after the
  // parse has something to read when --size is not given.
  std::string frameSize = FrameSizeText(options.frameFormat.size);
  CLI::App app{
      "Opens connections to a motion-JPEG stream on 127.0.0.1, reads and checks every part, and "
      "reports frame rates, times to first frame, frame ages and the server's processor time "
      "and memory. Exits with status 1 if any part is malformed or any connection fails."};
  CLI::Option* portOption = app.add_option("--port", port, "port of the stream on 127.0.0.1")
                                ->check(CLI::Range(1, 65535));
  CLI::Option* portsOption =
      app.add_option("--ports", portList,
                     "ports of several cameras on 127.0.0.1, separated by commas (as "
                     "zv_load_server prints them, with commas for spaces); client i connects to "
                     "the (i mod N)th of the N ports")
          ->check(CLI::Validator(
              [](const std::string& text) {
                // Only the first 40 characters are quoted, which keeps the message short for a
                // long list.
                return ParsePortList(text) ? std::string()
                                           : "'" + text.substr(0, 40) +
                                                 "' is not a list of ports P1,P2,... (1 to 65535)";
              },
              "P1,P2,..."));
  portOption->excludes(portsOption);
  // One of the two, and not both.
  CLI::Option_group* where = app.add_option_group("where");
  where->add_options(portOption, portsOption);
  where->require_option(1);
  app.add_option("--clients", options.clients, "connections open at the same time")
      ->check(CLI::Range(0, 100000))
      ->capture_default_str();
  app.add_option("--seconds", options.seconds, "length of the run")
      ->check(CLI::Range(0.001, 86400.0))
      ->capture_default_str();
  app.add_option("--fps", options.framesPerSecond,
                 "frames each client consumes per second, on a fixed schedule from its start; "
                 "0 reads flat out")
      ->check(CLI::Range(0.0, 100000.0))
      ->capture_default_str();
  app.add_option("--rcvbuf", options.receiveBufferBytes,
                 "SO_RCVBUF in bytes, set before connecting (the kernel doubles it); 0 keeps the "
                 "default")
      ->check(CLI::Range(0, 1 << 30));
  app.add_option("--pid", options.serverPid,
                 "server process to sample: processor time and resident memory at start and end")
      ->check(CLI::PositiveNumber);
  AddFrameFormatOptions(app, frameSize, options.frameFormat, "where --age reads the clock");
  app.add_flag("--age", options.measureAge,
               "measure frame ages by reading the clock drawn on the frames");
  // The range starts at 1, so a value of 0 can only mean that the option was not given; AgeEvery()
  // then chooses 1 or 16.
  app.add_option("--age-every", options.ageEvery,
                 "read the clock of every Kth frame of a client (default: every frame when "
                 "paced, every 16th when flat out)")
      ->check(CLI::Range(1, 1000000));
  app.add_option("--sequence", options.connectionsInSequence,
                 "connections each client makes one after another, each closed after its first "
                 "frame; the run ends when all are done (default 0: one connection read for the "
                 "whole run)")
      ->check(CLI::Range(0, 1000000));
  app.add_option("--clock-steps", options.clockStepEvery,
                 "read the clock drawn on every Kth frame of a client and report how far the "
                 "server's clock moved per frame (milliseconds per frame)")
      ->check(CLI::Range(1, 1000000));
  bool rawMultipart = false;
  app.add_flag("--raw-multipart", rawMultipart,
               "the peer sends bare multipart parts without an HTTP head (GStreamer "
               "tcpserversink); the boundary is taken from the first part");
  bool json = false;
  app.add_flag("--json", json, "print the summary as one line of JSON");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 signals --help by an exception too: exit() prints the help or the error and returns 0
    // for help, nonzero for an error.
    return app.exit(error);
  }
  options.frameFormat.size = *ParseFrameSize(frameSize);
  // The option group demands exactly one of the two, and the validator refuses an empty list, so
  // an empty portList means that --port was given.
  options.ports = portList.empty() ? std::vector<std::uint16_t>{port} : *ParsePortList(portList);
  if (rawMultipart) options.framing = Framing::RawMultipart;
  if (json) options.format = ReportFormat::Json;
  return options;
}

}  // namespace zv::load
