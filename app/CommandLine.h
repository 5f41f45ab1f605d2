// The program's options, parsed with CLI11 into the settings the program runs with (the
// credentials file read and checked), or into what to print and the status to end with.
// Nothing here prints or ends anything itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Constants.h"
#include "net/IpAddress.h"
#include "observe/LogFormat.h"
#include "server/StreamOptions.h"

namespace zv {

enum class WindowChoice { WhereThereIsADisplay, Never };

struct ProgramSettings {
  IpAddress address = IpAddress::AnyIPv4();
  std::uint16_t port = kStreamPort;
  // How many cameras, on the ports from `port` on; each is a listener of its own.
  int cameras = 1;
  // The pattern of the label each camera draws (server/LabelPattern.h); empty: none.
  std::string labelPattern;
  StreamOptions stream;
  WindowChoice window = WindowChoice::WhereThereIsADisplay;
  // The password file of --auth-file, read again on SIGHUP; empty without the option.
  std::string authFile;
  // The log on standard error; nothing: none.
  std::optional<LogFormat> log;
  // The metrics' port and address; no port: no metrics. Loopback by default, since the metrics
  // ask for no password.
  std::optional<std::uint16_t> metricsPort;
  IpAddress metricsAddress = *IpAddress::Parse("127.0.0.1");
  // The RTSP port of the first camera (camera k on rtspPort + k - 1); nothing: no RTSP.
  std::optional<std::uint16_t> rtspPort;
  // How long a silent RTSP session is kept.
  std::chrono::seconds rtspSessionTimeout = kRtspSessionTimeout;
};

struct CommandLineResult {
  // The settings to run with; nothing when the program is to end at once, after printing `out`
  // on standard output and `err` on standard error, with `exitStatus`.
  std::optional<ProgramSettings> settings;
  int exitStatus = 0;
  std::string out;
  std::string err;
};

// The status for a command line the program cannot run with, as GNU programs use it.
inline constexpr int kUsageExitStatus = 2;

// The least rate --fps takes: a frame every 1000 s. Slower is not a stream any more, and would
// put the frames' due times beyond what the clock can count.
inline constexpr double kMinFramesPerSecond = 0.001;

// `programName` names the program in the help and the error messages; `arguments` are those
// after the program's own name.
CommandLineResult ParseCommandLine(std::string_view programName,
                                   const std::vector<std::string>& arguments);

}  // namespace zv
