/*
 * Turns the program's arguments into a ProgramSettings, or into the text and exit status with
 * which the program is to end. CLI11 gathers the options as strings, and a Check function judges
 * the raw text of nearly every one that takes a value. Only after the whole line has parsed does
 * ParseCommandLine convert the strings, mostly with the same Parse functions the checks used, so
 * it dereferences their results without testing them again. Rules that join several options, such
 * as port ranges or an option that needs another, come after the parse, as does reading the
 * password file. The first problem found ends the work with a result that holds no settings.
 */
#include "app/CommandLine.h"

#include <CLI/CLI.hpp>

#include "auth/Credentials.h"
#include "auth/LoginGuard.h"
#include "auth/PasswordHash.h"
#include "core/PlainDecimal.h"
#include "fault/FaultSpec.h"
#include "rtsp/RtpJpegSize.h"
#include "server/LabelPattern.h"
#include "testcard/FrameSize.h"
#include "ui/TerminationSignals.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace zv {
namespace {

constexpr const char* kDescription =
    "Serves an endless motion-JPEG stream of an animated test card over HTTP, as a\n"
    "network camera would, and shows a small window with its address where there is\n"
    "a display.";

// The last sentence names the stop requests of the system the program runs on.
std::string Footer() {
  // TerminationRequestsText supplies the subject of the last sentence, so its text has to read
  // well before "end the program with status 0".
  return "\nWith no option, the stream is on port 8082 of every IPv4 address of the machine,\n"
         "at http://127.0.0.1:8082 from the machine itself. " +
         std::string(TerminationRequestsText()) + " end the\nprogram with status 0.";
}

// The help in the order GNU programs give it: the usage line first, then what the program does.
class HelpLayout : public CLI::Formatter {
 public:
  // Reached through app.help(). It joins pieces made by the base formatter, so their order is what
  // changes here; positional arguments and subcommands have no place in it, since ParseCommandLine
  // declares neither.
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    return make_usage(app, std::move(name)) + "\n" + make_description(app) +
           make_groups(app, mode) + make_footer(app);
  }
};

// A value as the messages show it: in quotes, on one line, control characters as escapes.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    // Where char is signed, a byte of 0x80 or more would be negative and pass for a control
    // character below 0x20. As unsigned char, UTF-8 text goes through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      // An escape takes four characters and a terminator, so 8 bytes hold it: a newline becomes
      // \x0a.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Each check passes a good value, or says what is wrong with it.
Status CheckPort(const std::string& text) {
  // from_chars skips no leading space and takes no plus sign, nor a minus for an unsigned type.
  // What passes is digits alone with a value that fits 16 bits, which is why ParseCommandLine can
  // use std::stoul and a narrowing cast with no test of its own.
  unsigned long value = 0;
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value);
  // The value is wider than a port so that 65536 reaches this comparison instead of wrapping to 0;
  // a number too long even for unsigned long sets `error`. "80x" fails because `next` stops at the
  // x.
  if (text.empty() || error != std::errc() || next != end || value > 65535) {
    return Problem{Quoted(text) + " is not a port number (0 to 65535)"};
  }
  return {};
}

// The parsed address is thrown away here. ParseCommandLine parses the same text again and
// dereferences the result, so both places must go on using the same function.
Status CheckAddress(const std::string& text) {
  if (IpAddress::Parse(text)) return {};
  return Problem{Quoted(text) + " is not an IPv4 or IPv6 address (e.g. 127.0.0.1, ::1 or ::)"};
}

// Plain decimal notation only: digits with at most one point. Signs, exponents, "inf" and
// "nan" are refused before any conversion.
std::optional<double> ParseRate(const std::string& text) { return ParsePlainDecimal(text); }

Status CheckRate(const std::string& text) {
  const std::optional<double> rate = ParseRate(text);
  if (!rate)
    return Problem{Quoted(text) + " is not a number of frames per second (e.g. 25 or 29.97)"};
  // Zero is a well-formed number, so it gets past the first test and is refused here. The 0.001 in
  // the message is written by hand and has to follow kMinFramesPerSecond.
  if (*rate < kMinFramesPerSecond) {
    return Problem{Quoted(text) + " is below the least rate, 0.001 (one frame every 1000 s)"};
  }
  return {};
}

// A size the card can be drawn at, as "WxH" in plain digits.
std::optional<FrameSize> ParseAllowedFrameSize(const std::string& text) {
  const std::optional<FrameSize> size = ParseFrameSize(text);
  // Text that is no size at all and a size out of bounds both come back empty, which is why the
  // message of CheckFrameSize states the form and the limits together.
  if (!size || !FrameSizeAllowed(*size)) return std::nullopt;
  return size;
}

Status CheckFrameSize(const std::string& text) {
  if (ParseAllowedFrameSize(text)) return {};
  return Problem{Quoted(text) + " is not a frame size WxH (" + std::to_string(kFrameMinWidthPx) +
                 ".." + std::to_string(kFrameMaxWidthPx) + " x " +
                 std::to_string(kFrameMinHeightPx) + ".." + std::to_string(kFrameMaxHeightPx) +
                 ", longer side at most " + std::to_string(kFrameMaxAspectRatio) +
                 " times the shorter)"};
}

// A JPEG quality, from kJpegQualityMin to kJpegQualityMax, in plain digits.
std::optional<int> ParseQuality(const std::string& text) {
  // The signed type lets from_chars read "-5" as a number; the lower bound then refuses it.
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value);
  // The empty text is refused first, then "90%" because characters are left over, then values out
  // of range, so a returned quality lies within the two limits.
  if (text.empty() || error != std::errc() || next != end || value < kJpegQualityMin ||
      value > kJpegQualityMax) {
    return std::nullopt;
  }
  return value;
}

Status CheckQuality(const std::string& text) {
  if (ParseQuality(text)) return {};
  return Problem{Quoted(text) + " is not a JPEG quality (" + std::to_string(kJpegQualityMin) +
                 " to " + std::to_string(kJpegQualityMax) + ")"};
}

// A whole number of connections, from 1 to kMaxClientsLimit, in plain digits.
std::optional<std::size_t> ParseClientCount(const std::string& text) {
  // For this unsigned type from_chars stops at a minus sign with an error, so "-1" cannot turn
  // into a huge count. Zero is refused too: having no limit is expressed by leaving the option
  // out.
  std::size_t value = 0;
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || next != end || value < 1 ||
      value > kMaxClientsLimit) {
    return std::nullopt;
  }
  return value;
}

// Serves both --max-clients and --max-clients-per-address, so the message names neither; CLI11
// puts the option's name in front of it.
Status CheckClientCount(const std::string& text) {
  if (ParseClientCount(text)) return {};
  return Problem{Quoted(text) + " is not a number of connections (1 to " +
                 std::to_string(kMaxClientsLimit) + ")"};
}

// A number of cameras, from 1 to kMaxCameras, in plain digits.
std::optional<int> ParseCameraCount(const std::string& text) {
  // The upper bound also keeps small the sums of port and camera count that ParseCommandLine
  // compares with 65535.
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || next != end || value < 1 || value > kMaxCameras) {
    return std::nullopt;
  }
  return value;
}

Status CheckCameraCount(const std::string& text) {
  if (ParseCameraCount(text)) return {};
  return Problem{Quoted(text) + " is not a number of cameras (1 to " + std::to_string(kMaxCameras) +
                 ")"};
}

// A whole number of seconds, from 1 to a day, in plain digits.
std::optional<std::chrono::seconds> ParseSessionTimeout(const std::string& text) {
  // The range is tested on the plain number before the duration is made. "1.5" is refused because
  // from_chars stops at the point, and "60s" because it stops at the s.
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || next != end || value < 1 ||
      value > kRtspSessionTimeoutMax.count()) {
    return std::nullopt;
  }
  return std::chrono::seconds(value);
}

Status CheckSessionTimeout(const std::string& text) {
  if (ParseSessionTimeout(text)) return {};
  return Problem{Quoted(text) + " is not a number of seconds (1 to " +
                 std::to_string(kRtspSessionTimeoutMax.count()) + ")"};
}

// LabelPatternProblem gives the reason, and this puts the quoted value in front. The pattern is
// stored unexpanded, because %p stands for a port that is known for certain only once a camera
// listens.
Status CheckLabel(const std::string& text) {
  if (const std::optional<std::string> problem = LabelPatternProblem(text)) {
    return Problem{Quoted(text) + ": " + *problem};
  }
  return {};
}

// A path as a request target carries it: from "/", printable, without spaces, query or
// fragment, since only the path of a request is compared with it.
Status CheckSnapshotPath(const std::string& text) {
  // Bytes beyond ASCII are refused whether char is signed or not: as negative values they fail the
  // first comparison, as values of 0x80 or more the second.
  const bool plain = std::all_of(
      text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f && c != '?' && c != '#'; });
  // The empty text fails starts_with, while "/" alone passes.
  if (text.starts_with('/') && plain) return {};
  return Problem{Quoted(text) + " is not a request path (e.g. /snapshot.jpg)"};
}

// "*", or an origin as a browser sends it: scheme, "://", host and perhaps a port, nothing after.
// The value goes into every response head, so nothing but visible ASCII gets through.
Status CheckOrigin(const std::string& text) {
  if (text == "*") return {};
  const std::size_t separator = text.find("://");
  const auto schemeChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
  };
  const auto hostChar = [](char c) {
    return c > ' ' && c < 0x7f && c != '/' && c != '?' && c != '#' && c != '\\';
  };
  const bool good =
      separator != std::string::npos && separator > 0 &&
      std::isalpha(static_cast<unsigned char>(text[0])) != 0 &&
      std::all_of(text.begin(), text.begin() + static_cast<long>(separator), schemeChar) &&
      separator + 3 < text.size() &&
      std::all_of(text.begin() + static_cast<long>(separator + 3), text.end(), hostChar);
  if (good) return {};
  return Problem{Quoted(text) + " is not an origin (e.g. http://localhost:8000) or *"};
}

// The match is exact, so "JSON" in capitals is refused.
std::optional<LogFormat> ParseLogFormat(const std::string& text) {
  if (text == "text") return LogFormat::Text;
  if (text == "json") return LogFormat::Json;
  return std::nullopt;
}

Status CheckLogFormat(const std::string& text) {
  if (ParseLogFormat(text)) return {};
  return Problem{Quoted(text) + " is not a log format (text or json)"};
}

// Tests one SPEC at a time and drops the parsed fault. ParseCommandLine parses each again when it
// builds the plan and takes value() unchecked, relying on this check having passed.
Status CheckFault(const std::string& text) {
  Result<FaultSpec> fault = ParseFault(text);
  if (fault.ok()) return {};
  return Problem{Quoted(text) + ": " + fault.problem()};
}

// The range is open at 0 and closed at 1: "0" is refused, "1" stands for every connection.
std::optional<double> ParseFaultShare(const std::string& text) {
  const std::optional<double> share = ParsePlainDecimal(text);
  if (!share || *share <= 0 || *share > 1) return std::nullopt;
  return share;
}

Status CheckFaultShare(const std::string& text) {
  if (ParseFaultShare(text)) return {};
  return Problem{Quoted(text) + " is not a share above 0 and at most 1 (e.g. 0.25)"};
}

// Every 64-bit value is a valid seed, 0 included, so there is no range test: from_chars itself
// reports 18446744073709551616 as out of range. The optional tells a seed of 0 from text that is
// no seed.
std::optional<std::uint64_t> ParseSeed(const std::string& text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || next != end) return std::nullopt;
  return value;
}

Status CheckSeed(const std::string& text) {
  if (ParseSeed(text)) return {};
  return Problem{Quoted(text) + " is not a seed (0 to 18446744073709551615)"};
}

// CLI11 takes a validator's empty text for a good value and any other text for the problem.
CLI::Validator Check(Status (*check)(const std::string&)) {
  // The lambda copies the function pointer, so the validator depends on nothing that ends with
  // this call. It relies on problem() being empty for a good Status, and a check that fails must
  // give some text or its value would be accepted.
  return CLI::Validator([check](const std::string& text) { return check(text).problem(); }, "");
}

// The option an ArgumentMismatch names at the start of its message ("--port: ...").
std::string OptionOf(const std::string& message) { return message.substr(0, message.find(':')); }

// Leaves `settings` empty, which is what RunApplication tests before it prints `err` and returns
// the exit status. `problem` should have no final period or newline, since the hint follows it on
// a line of its own.
CommandLineResult Refuse(std::string_view programName, const std::string& problem) {
  CommandLineResult result;
  result.exitStatus = kUsageExitStatus;
  const std::string name(programName);
  result.err = name + ": " + problem + "\nTry '" + name + " --help' for more information.\n";
  return result;
}

}  // namespace

// `arguments` must not include the program's own name, which is added below as argv[0]. Besides
// returning a result, the call reads the password file and may print to standard error, so it is
// meant to run once at the start.
CommandLineResult ParseCommandLine(std::string_view programName,
                                   const std::vector<std::string>& arguments) {
  CLI::App app(kDescription, std::string(programName));
  // Must come before the column width is set: get_formatter returns the formatter in place at that
  // moment, and installing another one later would lose the width.
  app.formatter(std::make_shared<HelpLayout>());
  // The descriptions are wrapped by hand to fit 80 columns after this one.
  app.get_formatter()->column_width(17);
  app.footer(Footer());
  // Arguments it does not know are left over rather than thrown, so that the message can say
  // which kind they are.
  app.allow_extras();
  // CLI11 does not print this text itself but throws CallForVersion with it, and the handler below
  // puts it in `out`.
  app.set_version_flag("--version", std::string(programName) + " " + ZV_VERSION,
                       "Print the version and exit");

  // add_option keeps references to these variables and fills them during app.parse, so they must
  // live as long as the parse. As strings they reach the Check functions exactly as typed, and one
  // left empty means that its option was not given and the default in ProgramSettings stands.
  std::string port;
  std::string cameras;
  std::string label;
  std::string address;
  std::string rate;
  std::string frameSize;
  std::string quality;
  bool headless = false;
  std::string snapshotPath;
  std::string authFile;
  std::string corsOrigin;
  bool timestamps = false;
  std::string maxClients;
  std::string maxClientsPerAddress;
  std::string logFormat;
  std::string metricsPort;
  std::string metricsAddress;
  std::vector<std::string> faults;
  std::string faultShare;
  std::string seed;
  std::string rtspPort;
  std::string rtspSessionTimeout;
  // A repeated option takes its last value, as GNU programs do.
  const auto last = CLI::MultiOptionPolicy::TakeLast;
  app.add_option("--port", port,
                 "TCP port to listen on (default: 8082); 0 lets the system\n"
                 "choose one, which the address line and the window show")
      ->type_name("N")
      ->multi_option_policy(last)
      ->check(Check(CheckPort));
  // The 1000 here is written by hand, whereas the message of CheckCameraCount takes its limit from
  // kMaxCameras; a change to the constant has to be made here as well.
  app.add_option("--cameras", cameras,
                 "Serve N cameras, from 1 to 1000 (default: 1), camera k on\n"
                 "port P + k - 1 from the --port P, or each on a port the\n"
                 "system chooses with --port 0; each has its own clients,\n"
                 "limits and numbering, and all have the same options")
      ->type_name("N")
      ->multi_option_policy(last)
      ->check(Check(CheckCameraCount));
  app.add_option("--label", label,
                 "Draw TEXT at the top left of each camera's card, in\n"
                 "printable ASCII: %n is the camera's number, %p its port,\n"
                 "%% a percent sign; a text too long is cut (default: none)")
      ->type_name("TEXT")
      ->multi_option_policy(last)
      ->check(Check(CheckLabel));
  app.add_option("--listen", address,
                 "IPv4 or IPv6 address to listen on (default: every IPv4\n"
                 "address); 127.0.0.1 or ::1 keep the stream on this machine,\n"
                 ":: serves every IPv6 address and, where the system allows,\n"
                 "every IPv4 one")
      ->type_name("ADDR")
      ->multi_option_policy(last)
      ->check(Check(CheckAddress));
  app.add_option("--fps", rate,
                 "At most R frames per second to each client, e.g. 25 or\n"
                 "29.97, from 0.001 up (default: as fast as the client reads);\n"
                 "frames are due at fixed times from the connection's start,\n"
                 "and a slower client gets them as fast as it reads")
      ->type_name("R")
      ->multi_option_policy(last)
      ->check(Check(CheckRate));
  // These limits are written out too, while CheckFrameSize builds its message from the constants,
  // so the two have to be kept in step.
  app.add_option("--size", frameSize,
                 "Frames of W x H pixels (default: 640x400), W from 64 to\n"
                 "7680, H from 40 to 4320, the longer side at most 4 times\n"
                 "the shorter; the card is scaled to fit")
      ->type_name("WxH")
      ->multi_option_policy(last)
      ->check(Check(CheckFrameSize));
  app.add_option("--quality", quality, "JPEG quality of the frames, from 1 to 100 (default: 90)")
      ->type_name("Q")
      ->multi_option_policy(last)
      ->check(Check(CheckQuality));
  app.add_flag("--headless", headless, "No window, even where there is a display");
  app.add_option("--snapshot", snapshotPath,
                 "Answer a GET of PATH (e.g. /snapshot.jpg) with one JPEG\n"
                 "of the card instead of the stream")
      ->type_name("PATH")
      ->multi_option_policy(last)
      ->check(Check(CheckSnapshotPath));
  // Has no validator: the file is opened only after the whole line has parsed, and what is wrong
  // with it is reported there.
  app.add_option("--auth-file", authFile,
                 "Ask for Basic credentials (HTTP, and RTSP under\n"
                 "--rtsp-port), checked against the user:hash lines of FILE\n"
                 "(hashes as made by htpasswd -B or openssl passwd -6); the\n"
                 "file must be private to its owner")
      ->type_name("FILE")
      ->multi_option_policy(last);
  app.add_option("--cors", corsOrigin,
                 "Let pages of ORIGIN (e.g. http://localhost:8000, or * for\n"
                 "any) read the stream and the snapshot")
      ->type_name("ORIGIN")
      ->multi_option_policy(last)
      ->check(Check(CheckOrigin));
  app.add_flag("--timestamps", timestamps,
               "Give each part an X-Timestamp (Unix time it was drawn)\n"
               "and an X-Frame (its number) header");
  app.add_option("--max-clients", maxClients,
                 "Serve at most N connections at once (default: no limit);\n"
                 "one more is closed at once, or answered 503 with\n"
                 "Retry-After when an option above reads requests")
      ->type_name("N")
      ->multi_option_policy(last)
      ->check(Check(CheckClientCount));
  app.add_option("--max-clients-per-address", maxClientsPerAddress,
                 "Serve at most N connections at once from one IPv4\n"
                 "address or one IPv6 /64 (default: no limit); one more is\n"
                 "refused as with --max-clients")
      ->type_name("N")
      ->multi_option_policy(last)
      ->check(Check(CheckClientCount));
  app.add_option("--log", logFormat,
                 "Log each connection at its end, each failed login and\n"
                 "refusals on standard error, one line each, as FORMAT: text\n"
                 "(key=value) or json (default: no log)")
      ->type_name("FORMAT")
      ->multi_option_policy(last)
      ->check(Check(CheckLogFormat));
  app.add_option("--metrics-port", metricsPort,
                 "Serve Prometheus metrics at /metrics on TCP port N (0: the\n"
                 "system chooses; default: no metrics)")
      ->type_name("N")
      ->multi_option_policy(last)
      ->check(Check(CheckPort));
  app.add_option("--metrics-listen", metricsAddress,
                 "Address of the metrics' port (default: 127.0.0.1); the\n"
                 "metrics ask for no password")
      ->type_name("ADDR")
      ->multi_option_policy(last)
      ->check(Check(CheckAddress));

  // Takes no TakeLast policy, unlike the other options with a value: each further --fault adds to
  // the vector, and the check runs on each value. FaultKindsHelp supplies the list of kinds, so a
  // new kind needs no change to this text.
  app.add_option("--fault", faults,
                 "Make the stream misbehave as SPEC says, KIND or\n"
                 "KIND:KEY=VALUE,... (T a time as 250ms or 2s, P a share\n"
                 "from 0 to 1, N a part's number); may be given again to\n"
                 "add faults. RTSP sessions commit stall, freeze, corrupt,\n"
                 "truncate and jitter only. The kinds, with their defaults:\n" +
                     FaultKindsHelp())
      ->type_name("SPEC")
      ->check(Check(CheckFault));
  app.add_option("--fault-share", faultShare,
                 "Give the faults to a share P of the connections, chosen\n"
                 "per connection (default: 1, every one)")
      ->type_name("P")
      ->multi_option_policy(last)
      ->check(Check(CheckFaultShare));
  app.add_option("--seed", seed,
                 "Make the faults' random choices from N, so that a run\n"
                 "repeats them (default: a seed of its own, printed on\n"
                 "standard error)")
      ->type_name("N")
      ->multi_option_policy(last)
      ->check(Check(CheckSeed));
  // Declared on Windows as well, so that using it there gets the refusal below with its reason
  // instead of "unrecognized option".
  app.add_option("--rtsp-port", rtspPort,
                 "Serve the card over RTSP too, at rtsp://HOST:N/ (RTP/JPEG\n"
                 "over UDP or TCP; 8554 is the usual port, 0: the system\n"
                 "chooses), camera k on N + k - 1; each session has its own\n"
                 "card, at --fps or 25 frames per second; --size must be a\n"
                 "multiple of 8 and at most 2040 a side (default: no RTSP)")
      ->type_name("N")
      ->multi_option_policy(last)
      ->check(Check(CheckPort));
  app.add_option("--rtsp-session-timeout", rtspSessionTimeout,
                 "Free an RTSP session that shows no sign of life for S\n"
                 "seconds, from 1 to 86400 (default: 60)")
      ->type_name("S")
      ->multi_option_policy(last)
      ->check(Check(CheckSessionTimeout));

  // A string_view need not end in a null character, and CLI11 reads argv as C strings, so the name
  // is copied into a string first.
  const std::string name(programName);
  // The pointers lead into `name` and `arguments`, neither of which may change before the parse is
  // done.
  std::vector<const char*> argv{name.c_str()};
  for (const std::string& argument : arguments) {
    // CLI11 would take "--headless=no" as a value for the flag; a GNU flag takes none.
    for (const std::string_view flag : {"--headless", "--timestamps"}) {
      // The "=" is part of the prefix, so a plain --headless goes on to CLI11.
      if (argument.starts_with(std::string(flag) + "=")) {
        return Refuse(programName, "option '" + std::string(flag) + "' takes no value");
      }
    }
    argv.push_back(argument.c_str());
  }

  // The order of the handlers matters: the first three types derive from CLI::ParseError, so the
  // last handler, placed earlier, would take requests for help and for the version as errors.
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    // Without settings the caller prints `out` and ends; the exit status stays as
    // CommandLineResult sets it at the start.
    CommandLineResult result;
    result.out = app.help();
    return result;
  } catch (const CLI::CallForVersion& version) {
    CommandLineResult result;
    result.out = std::string(version.what()) + "\n";
    return result;
  } catch (const CLI::ArgumentMismatch& error) {
    // CLI11's own wording is dropped except for the option's name, so a bare --port reads "option
    // '--port' needs a value".
    return Refuse(programName, "option '" + OptionOf(error.what()) + "' needs a value");
  } catch (const CLI::ParseError& error) {
    // Values refused by a check arrive here with the option already named, as in "--port: '70000'
    // is not a port number (0 to 65535)".
    return Refuse(programName, error.what());
  }

  for (const std::string& extra : app.remaining()) {
    // "--" only marks the end of the options; what follows it is an argument.
    if (extra == "--") continue;
    // Returns at the first leftover, so one message is given however many there are. "-x" is
    // called an option and "file" an argument.
    return Refuse(programName, extra.starts_with('-') ? "unrecognized option '" + extra + "'"
                                                      : "unexpected argument '" + extra + "'");
  }

  ProgramSettings settings;
  if (!port.empty()) settings.port = static_cast<std::uint16_t>(std::stoul(port));
  if (!cameras.empty()) settings.cameras = *ParseCameraCount(cameras);
  // The last camera takes port + cameras - 1: from 65530, six cameras end at 65535 and pass, while
  // seven would need 65536. The sum is made in int, so it does not wrap at 16 bits. Port 0 is
  // exempt, as the system then chooses each port.
  if (settings.port != 0 && settings.port + settings.cameras - 1 > 65535) {
    return Refuse(programName, "option '--cameras': " + std::to_string(settings.cameras) +
                                   " cameras from port " + std::to_string(settings.port) +
                                   " would go past port 65535");
  }
  settings.labelPattern = label;
  if (!address.empty()) settings.address = *IpAddress::Parse(address);
  if (!rate.empty()) settings.stream.framesPerSecond = ParseRate(rate);
  // The stream and the snapshot are drawn in the one format.
  if (!frameSize.empty()) settings.stream.format.size = *ParseAllowedFrameSize(frameSize);
  if (!quality.empty()) settings.stream.format.quality = *ParseQuality(quality);
  if (headless) settings.window = WindowChoice::Never;
  // A reference into `settings`, so what is set through it has to be set before `settings` is
  // copied into the result.
  HttpFeatures& http = settings.stream.http;
  http.snapshotPath = snapshotPath;
  http.corsOrigin = corsOrigin;
  if (timestamps) http.stamps = PartStamps::On;
  // ParseClientCount returns an optional and the limit is one as well, so nothing is dereferenced;
  // a limit not asked for stays empty.
  if (!maxClients.empty()) settings.stream.limits.total = ParseClientCount(maxClients);
  if (!maxClientsPerAddress.empty()) {
    settings.stream.limits.perNetwork = ParseClientCount(maxClientsPerAddress);
  }
  if (!logFormat.empty()) settings.log = ParseLogFormat(logFormat);
  // An address alone would have no effect, since StartMetrics does nothing without a port, so it
  // is refused rather than ignored.
  if (!metricsAddress.empty() && metricsPort.empty()) {
    return Refuse(programName, "option '--metrics-listen' needs '--metrics-port'");
  }
  if (!metricsPort.empty()) {
    settings.metricsPort = static_cast<std::uint16_t>(std::stoul(metricsPort));
  }
  if (!metricsAddress.empty()) settings.metricsAddress = *IpAddress::Parse(metricsAddress);
  if (!rtspSessionTimeout.empty() && rtspPort.empty()) {
    return Refuse(programName, "option '--rtsp-session-timeout' needs '--rtsp-port'");
  }
  if (!rtspPort.empty()) {
#ifdef _WIN32
    return Refuse(programName,
                  "option '--rtsp-port' cannot be used: this build has no RTSP server (GStreamer "
                  "is not part of the Windows build)");
#else
    settings.rtspPort = static_cast<std::uint16_t>(std::stoul(rtspPort));
    // The same sum as for --port, because camera k serves RTSP on this port + k - 1; StartRtsp
    // relies on it when it narrows the result to 16 bits.
    if (*settings.rtspPort != 0 && *settings.rtspPort + settings.cameras - 1 > 65535) {
      return Refuse(programName, "option '--rtsp-port': " + std::to_string(settings.cameras) +
                                     " cameras from port " + std::to_string(*settings.rtspPort) +
                                     " would go past port 65535");
    }
    // Needs the frame size already stored in the settings above, so this has to stay after --size
    // has been converted.
    if (const std::optional<std::string> problem =
            RtpJpegSizeProblem(settings.stream.format.size)) {
      return Refuse(programName,
                    "option '--rtsp-port' cannot be used with this --size: " + *problem);
    }
    if (!rtspSessionTimeout.empty()) {
      settings.rtspSessionTimeout = *ParseSessionTimeout(rtspSessionTimeout);
    }
#endif
  }
  if (!authFile.empty()) {
    // Asked before the file is read, so that a system unable to check the hashes is named as the
    // cause instead of the file.
    if (const Status available = PasswordHashesAvailable(); !available.ok()) {
      return Refuse(programName, "option '--auth-file' cannot be used: " + available.problem());
    }
    Result<Credentials> credentials = Credentials::Load(authFile);
    if (!credentials.ok()) {
      // Ends with the status that Refuse gives but without its hint about --help, since the
      // trouble lies in the file and not in how the options were written.
      CommandLineResult result;
      result.exitStatus = kUsageExitStatus;
      result.err = std::string(programName) + ": " + credentials.problem() + "\n";
      return result;
    }
    // Copies of the settings share this one guard through the pointer: the HTTP and RTSP servers,
    // the metrics' gauge and the reload on SIGHUP all work with the same object.
    http.logins = std::make_shared<LoginGuard>(
        std::make_shared<const Credentials>(std::move(credentials.value())));
    // Set together with `logins`: RunApplication takes a path that is not empty as the sign to
    // reload on SIGHUP, and its handler then dereferences `logins` untested.
    settings.authFile = authFile;
  }
  if (faults.size() > kMaxFaults) {
    return Refuse(programName,
                  "option '--fault': at most " + std::to_string(kMaxFaults) + " faults at once");
  }
  for (const std::string& option : {std::string("--fault-share"), std::string("--seed")}) {
    // Any name other than --seed is taken for --fault-share, so a further entry in the list needs
    // its own case here.
    const bool given = option == "--seed" ? !seed.empty() : !faultShare.empty();
    if (given && faults.empty()) {
      return Refuse(programName, "option '" + option + "' needs '--fault'");
    }
  }
  std::optional<std::uint64_t> chosenSeed;
  if (!faults.empty()) {
    auto plan = std::make_shared<FaultPlan>();
    // The faults keep the order in which they were given.
    for (const std::string& fault : faults) plan->faults.push_back(ParseFault(fault).value());
    // A camera has one power cycle: two would overlap in ways no real camera's do.
    const auto reboots =
        std::count_if(plan->faults.begin(), plan->faults.end(),
                      [](const FaultSpec& f) { return f.kind == FaultKind::Reboot; });
    if (reboots > 1) return Refuse(programName, "option '--fault': one reboot fault at most");
    if (!faultShare.empty()) plan->share = *ParseFaultShare(faultShare);
    if (!seed.empty()) {
      plan->seed = *ParseSeed(seed);
    } else {
      std::random_device entropy;
      // One call to random_device gives 32 bits, so two make the seed. The first is widened before
      // the shift, because shifting a 32-bit value by 32 is undefined.
      plan->seed = (std::uint64_t{entropy()} << 32) | entropy();
      // Stays empty when --seed was given, so a seed the user already knows is not printed. It is
      // a copy, since `plan` is moved from just below.
      chosenSeed = plan->seed;
    }
    settings.stream.faults = std::move(plan);
  }
  CommandLineResult result;
  // Copies the settings, so a change made to them after this point would not reach the caller. The
  // steps that can refuse the command line are all behind.
  result.settings = settings;
  // A run's faults can be repeated only with the seed it chose, so it is told at once.
  if (chosenSeed) {
    // The precision in %.*s bounds the name, which as a string_view may lack a terminator; the
    // cast gives %llu the exact type it expects on every platform.
    std::fprintf(stderr, "%.*s: faults made with --seed %llu\n",
                 static_cast<int>(programName.size()), programName.data(),
                 static_cast<unsigned long long>(*chosenSeed));
  }
  // The program goes on after a warning, so it is told now rather than kept for the caller,
  // which prints `err` only when the program ends.
  if (http.logins) {
    for (const std::string& warning : http.logins->Current()->Warnings())
      std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(programName.size()), programName.data(),
                   warning.c_str());
  }
  return result;
}

}  // namespace zv
