// The command line: every accepted form and what it sets, every refused one and what it says,
// --help and --version; and the addresses the program prints for what it listens on.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <fstream>

#include "app/CommandLine.h"
#include "app/FormLayout.h"
#include "app/StreamAddress.h"
#include "auth/LoginGuard.h"
#include "core/Constants.h"
#include "encoder/FrameFormat.h"
#include "testcard/FrameSize.h"
#include "tests/system/interop/TempDirectory.h"

namespace zv {
namespace {

// Runs the command-line parser and the address-text functions directly in the test process and
// compares what they return; no test here connects to a port. Most tests are tables: a row holds
// the arguments and the expected outcome, and one body checks all rows, so a new case is usually
// just a new row. Accepted arguments come back as settings with both texts empty, while refused
// ones, help and version come back without settings but with a text and an exit status. The tests
// share constants and small helpers but no changing state, so they can run in any order. Those
// that need a password file make it in a temporary directory of their own.
constexpr const char* kName = "zembroview";

// Puts one space between arguments, so {"--port", "0"} gives "--port 0". Nothing is quoted or
// escaped: an argument that holds a space cannot be told from two arguments. The result therefore
// serves for test messages and not for parsing again.
std::string Joined(const std::vector<std::string>& arguments) {
  std::string text;
  // The separator is chosen from the text before this argument is added, so the first one gets no
  // leading space. The parentheses matter: without them the + would bind to the " " branch alone,
  // and the first argument would be lost.
  for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
  return text;
}

// The rows below fill this struct by position, so a field added or moved here shifts the meaning
// of their values. The fields name the whole expected outcome, defaults included: a row for --fps
// also proves that the port and the address stayed as they were.
struct Accepted {
  std::vector<std::string> arguments;
  // Kept as text and parsed in the test body, so a row can pair one spelling with another: the
  // argument "[::1]" is expected to give the address "::1".
  std::string address;
  std::uint16_t port;
  // Empty means that the stream is unpaced, which is not the same as a rate of 0; a rate of 0 is
  // refused.
  std::optional<double> framesPerSecond;
  WindowChoice window;
};

// GoogleTest finds this function through the type of its argument, so it must stay in the
// namespace of Accepted. Without it a failing case would be shown as the raw bytes of the struct
// instead of the command line it stands for.
void PrintTo(const Accepted& accepted, std::ostream* out) {
  *out << "'" << Joined(accepted.arguments) << "'";
}

// The fixture holds nothing of its own. It gives the test its parameter type, and its name is what
// ties the TEST_P body to the table of rows below, so the three must be renamed together.
class AcceptedCommandLine : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedCommandLine, SetsWhatItSays) {
  const Accepted& expected = GetParam();
  const CommandLineResult result = ParseCommandLine(kName, expected.arguments);
  // Stops the case here when the parser refused the arguments, since the checks below dereference
  // the settings. The parser's own message then explains the failure.
  ASSERT_TRUE(result.settings.has_value()) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  // Parse returns an optional, and an empty one never equals a real address. A mistyped address in
  // a row therefore fails here instead of passing unnoticed.
  EXPECT_EQ(result.settings->address, IpAddress::Parse(expected.address));
  EXPECT_EQ(result.settings->port, expected.port);
  // An exact comparison of doubles: "29.97" must become the same double as the literal 29.97 in
  // the row. A parser that built the number up digit by digit with rounding on the way could miss
  // it in the last bit.
  EXPECT_EQ(result.settings->stream.framesPerSecond, expected.framesPerSecond);
  EXPECT_EQ(result.settings->window, expected.window);
}

// What the parser gives without --headless. It is still a condition and not a decision: whether
// there is a display is not settled by parsing.
constexpr auto kAuto = WindowChoice::WhereThereIsADisplay;
constexpr auto kNever = WindowChoice::Never;
// An empty optional, so a row that uses it fails if the parser fills in any rate at all, even 0.
const std::optional<double> kUnpaced;

// The rows pair the two spellings of an option, "--port 0" and "--port=0", and include the ends of
// the ranges: ports 0 and 65535 and the rate 0.001. Their neighbours just outside, such as 65536
// and 0.0001, stand in the table of refused forms, so a changed limit must be changed in both.
// GoogleTest names the cases by their index, so a row put in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Forms, AcceptedCommandLine,
    ::testing::Values(
        // No option: every IPv4 address, port 8082, unpaced, a window where there is a display.
        Accepted{{}, "0.0.0.0", 8082, kUnpaced, kAuto},
        Accepted{{"--port", "0"}, "0.0.0.0", 0, kUnpaced, kAuto},
        Accepted{{"--port=0"}, "0.0.0.0", 0, kUnpaced, kAuto},
        Accepted{{"--port", "65535"}, "0.0.0.0", 65535, kUnpaced, kAuto},
        Accepted{{"--port=8083"}, "0.0.0.0", 8083, kUnpaced, kAuto},
        // A repeated option takes its last value.
        Accepted{{"--port", "1", "--port", "2"}, "0.0.0.0", 2, kUnpaced, kAuto},
        Accepted{{"--listen", "127.0.0.1"}, "127.0.0.1", 8082, kUnpaced, kAuto},
        Accepted{{"--listen=10.1.2.3"}, "10.1.2.3", 8082, kUnpaced, kAuto},
        Accepted{{"--listen", "::1"}, "::1", 8082, kUnpaced, kAuto},
        Accepted{{"--listen=::"}, "::", 8082, kUnpaced, kAuto},
        Accepted{{"--listen", "[::1]"}, "::1", 8082, kUnpaced, kAuto},
        Accepted{{"--listen", "2001:db8::7"}, "2001:db8::7", 8082, kUnpaced, kAuto},
        Accepted{{"--fps", "25"}, "0.0.0.0", 8082, 25.0, kAuto},
        Accepted{{"--fps=29.97"}, "0.0.0.0", 8082, 29.97, kAuto},
        Accepted{{"--fps", "0.5"}, "0.0.0.0", 8082, 0.5, kAuto},
        Accepted{{"--fps", ".5"}, "0.0.0.0", 8082, 0.5, kAuto},
        Accepted{{"--fps", "0.001"}, "0.0.0.0", 8082, 0.001, kAuto},
        Accepted{{"--headless"}, "0.0.0.0", 8082, kUnpaced, kNever},
        Accepted{
            {"--headless", "--fps=12.5", "--listen", "::1", "--port", "0"}, "::1", 0, 12.5, kNever},
        // "--" ends the options; nothing follows it here.
        Accepted{{"--port", "9", "--"}, "0.0.0.0", 9, kUnpaced, kAuto}));

// A row gives the arguments and a piece of the message. The piece is searched for anywhere in the
// line, so a row may quote the full sentence or just the part that tells this refusal from others.
struct Refused {
  std::vector<std::string> arguments;
  // What the one line of the message must say.
  std::string says;
};

// The overload for refused rows. The arguments are written as they are, so a row with a tab or a
// line break in it prints that character itself.
void PrintTo(const Refused& refused, std::ostream* out) {
  *out << "'" << Joined(refused.arguments) << "'";
}

// A fixture apart from the accepted one, because TestWithParam is tied to one parameter type and
// the two tables have different rows.
class RefusedCommandLine : public ::testing::TestWithParam<Refused> {};

// One line that says what is wrong, then where to look, on standard error; the status for a
// bad command line; nothing on standard output.
TEST_P(RefusedCommandLine, SaysWhatIsWrongInOneLineAndPointsToTheHelp) {
  // GetParam gives the row of the running case; the name passed first is the one the message and
  // the hint must carry.
  const CommandLineResult result = ParseCommandLine(kName, GetParam().arguments);
  EXPECT_FALSE(result.settings.has_value());
  // The number is written out because scripts see it: a bad command line must end with status 2,
  // distinct from the 1 of a program that could not listen.
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.out, "");
  // Includes the final line break, so the check below also proves that nothing follows the hint.
  const std::string hint = "Try 'zembroview --help' for more information.\n";
  // This must hold before the hint is cut off: with a shorter text the subtraction of sizes below
  // would wrap around to a huge length, and the rest of the checks would look at the wrong text.
  ASSERT_TRUE(result.err.ends_with(hint)) << result.err;
  // What is left is the complaint with its own line break, e.g. "zembroview: unrecognized option
  // '-x'\n".
  const std::string line = result.err.substr(0, result.err.size() - hint.size());
  EXPECT_TRUE(line.starts_with("zembroview: ")) << line;
  // The first line break must also be the last character, which allows exactly one. An empty text
  // would pass this comparison, since npos equals 0 - 1 in std::size_t; the check of the prefix
  // above is what catches that.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "not one line: " << line;
  EXPECT_NE(line.find(GetParam().says), std::string::npos) << line;
}

// Many rows sit one step outside a limit. 400x1601 is refused because 4 times 400 is 1600. 1000
// cameras from port 64537 would end at 64537 + 999 = 65536, one past the last port, while 64536 is
// accepted in another test. 18446744073709551616 is 2 to the 64th, one more than a 64-bit seed can
// hold. Other rows hold control characters: the message must show them escaped, as \x0a for a line
// break, or it would no longer be one line.
INSTANTIATE_TEST_SUITE_P(
    Forms, RefusedCommandLine,
    ::testing::Values(
        Refused{{"--bogus"}, "unrecognized option '--bogus'"},
        Refused{{"-x"}, "unrecognized option '-x'"},
        Refused{{"--port", "0", "--verbose"}, "unrecognized option '--verbose'"},
        Refused{{"8082"}, "unexpected argument '8082'"},
        Refused{{"--", "8082"}, "unexpected argument '8082'"},
        Refused{{"--port"}, "option '--port' needs a value"},
        Refused{{"--port="}, "option '--port' needs a value"},
        Refused{{"--port", "-1"}, "--port: '-1' is not a port number (0 to 65535)"},
        Refused{{"--port=-1"}, "--port: '-1' is not a port number"},
        Refused{{"--port", "65536"}, "--port: '65536' is not a port number"},
        Refused{{"--port", "99999999999999999999"}, "is not a port number"},
        Refused{{"--port", "abc"}, "--port: 'abc' is not a port number"},
        Refused{{"--port", "80.5"}, "--port: '80.5' is not a port number"},
        Refused{{"--port", " 80"}, "--port: ' 80' is not a port number"},
        Refused{{"--listen"}, "option '--listen' needs a value"},
        Refused{{"--listen", "localhost"}, "--listen: 'localhost' is not an IPv4 or IPv6 address"},
        Refused{{"--listen", "127.1"}, "--listen: '127.1' is not an IPv4 or IPv6 address"},
        Refused{{"--listen", "256.0.0.1"}, "'256.0.0.1' is not an IPv4 or IPv6 address"},
        Refused{{"--listen", "::g"}, "'::g' is not an IPv4 or IPv6 address"},
        Refused{{"--listen", "fe80::1%eth0"}, "'fe80::1%eth0' is not an IPv4 or IPv6 address"},
        Refused{{"--listen", "127.0.0.1:8082"}, "is not an IPv4 or IPv6 address"},
        Refused{{"--fps"}, "option '--fps' needs a value"},
        Refused{{"--fps", "0"}, "--fps: '0' is below the least rate, 0.001"},
        Refused{{"--fps", "0.0"}, "--fps: '0.0' is below the least rate"},
        Refused{{"--fps", "0.0001"}, "--fps: '0.0001' is below the least rate"},
        Refused{{"--fps", "-1"}, "--fps: '-1' is not a number of frames per second"},
        Refused{{"--fps=-25"}, "--fps: '-25' is not a number of frames per second"},
        Refused{{"--fps", "abc"}, "--fps: 'abc' is not a number of frames per second"},
        Refused{{"--fps", "nan"}, "--fps: 'nan' is not a number of frames per second"},
        Refused{{"--fps", "inf"}, "--fps: 'inf' is not a number of frames per second"},
        Refused{{"--fps", "1e3"}, "--fps: '1e3' is not a number of frames per second"},
        Refused{{"--fps", "2.5.1"}, "--fps: '2.5.1' is not a number of frames per second"},
        Refused{{"--fps", "."}, "--fps: '.' is not a number of frames per second"},
        Refused{{"--fps", "25fps"}, "--fps: '25fps' is not a number of frames per second"},
        Refused{{"--size"}, "option '--size' needs a value"},
        Refused{{"--size", "63x40"},
                "--size: '63x40' is not a frame size WxH (64..7680 x 40..4320, longer side at "
                "most 4 times the shorter)"},
        Refused{{"--size", "64x39"}, "--size: '64x39' is not a frame size WxH"},
        Refused{{"--size", "7681x4320"}, "--size: '7681x4320' is not a frame size WxH"},
        Refused{{"--size", "7680x4321"}, "--size: '7680x4321' is not a frame size WxH"},
        Refused{{"--size", "400x1601"}, "--size: '400x1601' is not a frame size WxH"},
        Refused{{"--size", "1601x400"}, "--size: '1601x400' is not a frame size WxH"},
        Refused{{"--size", "0x0"}, "--size: '0x0' is not a frame size WxH"},
        Refused{{"--size", "-1x5"}, "--size: '-1x5' is not a frame size WxH"},
        Refused{{"--size=-1x5"}, "--size: '-1x5' is not a frame size WxH"},
        Refused{{"--size", "abc"}, "--size: 'abc' is not a frame size WxH"},
        Refused{{"--size", "640x"}, "--size: '640x' is not a frame size WxH"},
        Refused{{"--size", "x400"}, "--size: 'x400' is not a frame size WxH"},
        Refused{{"--size", "640"}, "--size: '640' is not a frame size WxH"},
        Refused{{"--size", "640x400x2"}, "--size: '640x400x2' is not a frame size WxH"},
        Refused{{"--size", "640.5x400"}, "--size: '640.5x400' is not a frame size WxH"},
        Refused{{"--size", "+640x400"}, "--size: '+640x400' is not a frame size WxH"},
        Refused{{"--size", "640 x 400"}, "--size: '640 x 400' is not a frame size WxH"},
        Refused{{"--size", "640*400"}, "--size: '640*400' is not a frame size WxH"},
        Refused{{"--size", "99999999999999999999x400"}, "is not a frame size WxH"},
        Refused{{"--quality"}, "option '--quality' needs a value"},
        Refused{{"--quality", "0"}, "--quality: '0' is not a JPEG quality (1 to 100)"},
        Refused{{"--quality", "101"}, "--quality: '101' is not a JPEG quality (1 to 100)"},
        Refused{{"--quality", "9.5"}, "--quality: '9.5' is not a JPEG quality"},
        Refused{{"--quality", "abc"}, "--quality: 'abc' is not a JPEG quality"},
        Refused{{"--quality", "-1"}, "--quality: '-1' is not a JPEG quality"},
        Refused{{"--quality", "+50"}, "--quality: '+50' is not a JPEG quality"},
        Refused{{"--quality", " 50"}, "--quality: ' 50' is not a JPEG quality"},
        Refused{{"--quality", "1e2"}, "--quality: '1e2' is not a JPEG quality"},
        Refused{{"--quality", "99999999999999999999"}, "is not a JPEG quality"},
        Refused{{"--cameras"}, "option '--cameras' needs a value"},
        Refused{{"--cameras", "0"}, "--cameras: '0' is not a number of cameras (1 to 1000)"},
        Refused{{"--cameras", "1001"}, "--cameras: '1001' is not a number of cameras"},
        Refused{{"--cameras", "-3"}, "is not a number of cameras"},
        Refused{{"--cameras", "2.5"}, "--cameras: '2.5' is not a number of cameras"},
        Refused{{"--cameras", "99999999999"}, "is not a number of cameras"},
        // The last camera's port must exist; with --port 0 the system chooses each.
        Refused{{"--cameras", "2", "--port", "65535"},
                "option '--cameras': 2 cameras from port 65535 would go past port 65535"},
        Refused{{"--cameras", "1000", "--port", "64537"}, "would go past port 65535"},
        Refused{{"--label"}, "option '--label' needs a value"},
        Refused{{"--fault"}, "option '--fault' needs a value"},
        Refused{{"--fault", "explode"}, "--fault: 'explode': 'explode' is not a kind of fault"},
        Refused{{"--fault", "drop:after=x"},
                "--fault: 'drop:after=x': after: 'x' is not a number of parts"},
        Refused{{"--fault", "corrupt:p=2"}, "p: '2' is not a share from 0 to 1"},
        Refused{{"--fault", "stall:for=5"}, "'5' is not a duration such as 250ms or 2s"},
        Refused{{"--fault", "drop", "--fault", "jitter:max"}, "'max' is not KEY=VALUE"},
        Refused{{"--fault", "reboot:every=2s,for=2s"}, "shorter than its period (every)"},
        Refused{{"--fault", "reboot", "--fault", "reboot:every=5s,for=1s"},
                "option '--fault': one reboot fault at most"},
        Refused{{"--fault-share", "0.5"}, "option '--fault-share' needs '--fault'"},
        Refused{{"--seed", "1"}, "option '--seed' needs '--fault'"},
        Refused{{"--fault", "drop", "--fault-share", "0"},
                "--fault-share: '0' is not a share above 0 and at most 1"},
        Refused{{"--fault", "drop", "--fault-share", "1.01"}, "is not a share above 0"},
        Refused{{"--fault", "drop", "--fault-share", "-0.5"}, "is not a share above 0"},
        Refused{{"--fault", "drop", "--seed", "-1"}, "--seed: '-1' is not a seed"},
        Refused{{"--fault", "drop", "--seed", "18446744073709551616"}, "is not a seed"},
        Refused{{"--fault", "drop", "--seed", "0x10"}, "is not a seed"},
        Refused{{"--label", "CAM %d"}, "'%d' is not one of %n (camera number), %p (port), %%"},
        Refused{{"--label", "100%"}, "'%' at the end: use %n, %p or %%"},
        Refused{{"--label", "Cam\xc3\xa9ra"}, "byte \\xc3 at offset 3 cannot be drawn"},
        Refused{{"--label", "a\tb"}, "byte \\x09 at offset 1 cannot be drawn"},
        Refused{{"--headless=yes"}, "option '--headless' takes no value"},
        Refused{{"--timestamps=1"}, "option '--timestamps' takes no value"},
        Refused{{"--snapshot"}, "option '--snapshot' needs a value"},
        Refused{{"--snapshot", "snap.jpg"}, "--snapshot: 'snap.jpg' is not a request path"},
        Refused{{"--snapshot", "/a b"}, "--snapshot: '/a b' is not a request path"},
        Refused{{"--snapshot", "/s.jpg?x=1"}, "'/s.jpg?x=1' is not a request path"},
        Refused{{"--snapshot", "/s\r\nX: y"}, "is not a request path"},
        Refused{{"--cors"}, "option '--cors' needs a value"},
        Refused{{"--cors", "localhost"}, "--cors: 'localhost' is not an origin"},
        Refused{{"--cors", "http://a/"}, "--cors: 'http://a/' is not an origin"},
        Refused{{"--cors", "http://"}, "--cors: 'http://' is not an origin"},
        Refused{{"--cors", "://a"}, "--cors: '://a' is not an origin"},
        Refused{{"--cors", "http://a\r\nSet-Cookie: x"}, "is not an origin"},
        Refused{{"--cors", "**"}, "--cors: '**' is not an origin"},
        Refused{{"--auth-file"}, "option '--auth-file' needs a value"},
        Refused{{"--max-clients"}, "option '--max-clients' needs a value"},
        Refused{{"--max-clients", "0"},
                "--max-clients: '0' is not a number of connections (1 to 1000000)"},
        Refused{{"--max-clients", "-1"}, "--max-clients: '-1' is not a number of connections"},
        Refused{{"--max-clients", "1000001"}, "'1000001' is not a number of connections"},
        Refused{{"--max-clients", "99999999999999999999999"}, "is not a number of connections"},
        Refused{{"--max-clients", "2.5"}, "--max-clients: '2.5' is not a number of connections"},
        Refused{{"--max-clients", " 5"}, "--max-clients: ' 5' is not a number of connections"},
        Refused{{"--max-clients=ten"}, "--max-clients: 'ten' is not a number of connections"},
        Refused{{"--max-clients-per-address"}, "option '--max-clients-per-address' needs a value"},
        Refused{{"--max-clients-per-address", "0"},
                "--max-clients-per-address: '0' is not a number of connections (1 to 1000000)"},
        Refused{{"--max-clients-per-address", "+3"},
                "--max-clients-per-address: '+3' is not a number of connections"},
        Refused{{"--log"}, "option '--log' needs a value"},
        Refused{{"--log", "xml"}, "--log: 'xml' is not a log format (text or json)"},
        Refused{{"--log", "JSON"}, "--log: 'JSON' is not a log format"},
        Refused{{"--log", "text\n"}, "--log: 'text\\x0a' is not a log format"},
        Refused{{"--metrics-port"}, "option '--metrics-port' needs a value"},
        Refused{{"--metrics-port", "65536"}, "--metrics-port: '65536' is not a port number"},
        Refused{{"--metrics-listen", "localhost", "--metrics-port", "9"},
                "--metrics-listen: 'localhost' is not an IPv4 or IPv6 address"},
        Refused{{"--metrics-listen", "::1"}, "option '--metrics-listen' needs '--metrics-port'"},
        Refused{{"--rtsp-port"}, "option '--rtsp-port' needs a value"},
        Refused{{"--rtsp-port", "65536"}, "--rtsp-port: '65536' is not a port number"},
        Refused{{"--rtsp-port", "65535", "--cameras", "2"},
                "option '--rtsp-port': 2 cameras from port 65535 would go past port 65535"},
        // RTP/JPEG carries sides in 8-pixel units, at most 2040.
        Refused{{"--rtsp-port", "0", "--size", "2048x1080"},
                "option '--rtsp-port' cannot be used with this --size: RTP/JPEG carries at most "
                "2040 pixels a side, and 2048x1080 has 2048"},
        Refused{{"--size", "640x2044", "--rtsp-port", "0"}, "at most 2040 pixels a side"},
        Refused{{"--rtsp-port", "0", "--size", "642x400"},
                "RTP/JPEG carries sizes in units of 8 pixels, and 642 (of 642x400) is not a "
                "multiple of 8"},
        Refused{{"--rtsp-port", "0", "--size", "640x404"}, "and 404 (of 640x404) is not"},
        Refused{{"--rtsp-session-timeout", "5"},
                "option '--rtsp-session-timeout' needs '--rtsp-port'"},
        Refused{{"--rtsp-port", "0", "--rtsp-session-timeout", "0"},
                "--rtsp-session-timeout: '0' is not a number of seconds (1 to 86400)"},
        Refused{{"--rtsp-port", "0", "--rtsp-session-timeout", "86401"},
                "'86401' is not a number of seconds"},
        Refused{{"--rtsp-port", "0", "--rtsp-session-timeout", "1.5"},
                "'1.5' is not a number of seconds"},
        // A later good option does not excuse an earlier bad one.
        Refused{{"--port", "x", "--port", "1"}, "--port: 'x' is not a port number"}));

// The expected HTTP part of the settings. An empty path or origin stands for an option that was
// not given, which is also how the settings themselves express it.
struct HttpAccepted {
  std::vector<std::string> arguments;
  std::string snapshotPath;
  std::string corsOrigin;
  PartStamps stamps;
};

// Each option alone turns the reading of the request on; none leaves it off.
TEST(CommandLine, HttpOptions) {
  // Where an option is repeated the last value counts, so the row with "/a/b%20c.jpg" proves that
  // an encoded path is accepted but not how it is stored. The origins show that a scheme other
  // than http, a port and a bracketed IPv6 host are all taken, and that "*" is kept as it is.
  const HttpAccepted cases[] = {
      {{}, "", "", PartStamps::Off},
      {{"--snapshot", "/snapshot.jpg"}, "/snapshot.jpg", "", PartStamps::Off},
      {{"--snapshot=/a/b%20c.jpg", "--snapshot", "/"}, "/", "", PartStamps::Off},
      {{"--cors", "*"}, "", "*", PartStamps::Off},
      {{"--cors=http://localhost:8000"}, "", "http://localhost:8000", PartStamps::Off},
      {{"--cors", "https://[::1]:443"}, "", "https://[::1]:443", PartStamps::Off},
      {{"--timestamps"}, "", "", PartStamps::On},
      {{"--timestamps", "--snapshot", "/s", "--cors", "null://x"},
       "/s",
       "null://x",
       PartStamps::On},
  };
  for (const HttpAccepted& c : cases) {
    // Adds the row's command line to any failure below and is dropped again at the end of the
    // turn. Without it a failure in a table would not say which row it came from.
    SCOPED_TRACE(Joined(c.arguments));
    const CommandLineResult result = ParseCommandLine(kName, c.arguments);
    // Inside a loop this ends the whole test and not just the turn, so rows after a refused one
    // are not tried.
    ASSERT_TRUE(result.settings.has_value()) << result.err;
    // A reference into the result of this turn; it must not be kept beyond it.
    const HttpFeatures& http = result.settings->stream.http;
    EXPECT_EQ(http.snapshotPath, c.snapshotPath);
    EXPECT_EQ(http.corsOrigin, c.corsOrigin);
    EXPECT_EQ(http.stamps, c.stamps);
    // No row passes --auth-file, so there must be no logins. A null pointer here means that no
    // password is asked for.
    EXPECT_EQ(http.logins, nullptr);
    EXPECT_EQ(result.settings->authFile, "");
    // The expected value is derived from the row: with arguments the request must be read, without
    // any it must not. This works because each option in this table needs the request. A row with
    // just --port would fail here although it parsed well.
    EXPECT_EQ(http.ReadsRequest(), !c.arguments.empty());
  }
}

// The card's own 640 x 400 at quality 90 unless asked; each option sets its part, the two
// together set both, and neither reads requests.
TEST(CommandLine, FrameSizeAndQuality) {
  // The size is held as text and compared with FrameSizeText, so a row can show how an accepted
  // spelling is normalised.
  struct Case {
    std::vector<std::string> arguments;
    std::string size;
    int quality;
  };
  // The limits are tested from the inside: 64x40 and 7680x4320 are the smallest and largest
  // frames, and 1600x400, 400x1600 and 64x256 have a longer side of exactly 4 times the shorter.
  // "1920X1080" shows that a capital X is taken and comes back as a small one, and "090" that a
  // leading zero does not make the number octal. 641x401 is fine here because the units of 8
  // pixels are asked for only together with --rtsp-port.
  const Case cases[] = {
      {{}, "640x400", 90},
      {{"--size", "640x400"}, "640x400", 90},
      {{"--size", "641x401"}, "641x401", 90},
      {{"--size=320x240"}, "320x240", 90},
      {{"--size", "1920X1080"}, "1920x1080", 90},
      // The limits themselves, and the longest and the tallest frames they allow.
      {{"--size", "64x40"}, "64x40", 90},
      {{"--size", "7680x4320"}, "7680x4320", 90},
      {{"--size", "1600x400"}, "1600x400", 90},
      {{"--size", "400x1600"}, "400x1600", 90},
      {{"--size", "64x256"}, "64x256", 90},
      {{"--quality", "1"}, "640x400", 1},
      {{"--quality=100"}, "640x400", 100},
      {{"--quality", "090"}, "640x400", 90},
      {{"--size", "1280x720", "--quality", "75"}, "1280x720", 75},
      // A repeated option takes its last value.
      {{"--size", "100x100", "--size", "200x150"}, "200x150", 90},
      {{"--quality", "10", "--quality", "20"}, "640x400", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.arguments));
    const CommandLineResult result = ParseCommandLine(kName, c.arguments);
    ASSERT_TRUE(result.settings.has_value()) << result.err;
    EXPECT_EQ(result.err, "");
    // The format is one value that the two options fill separately, so each row checks both parts:
    // setting the size must leave the quality at 90, and setting the quality must leave the size
    // at 640x400.
    const FrameFormat& format = result.settings->stream.format;
    EXPECT_EQ(FrameSizeText(format.size), c.size);
    EXPECT_EQ(format.quality, c.quality);
    EXPECT_FALSE(result.settings->stream.http.ReadsRequest());
  }
}

// One camera and no label unless asked; --label keeps its pattern for each camera to fill in.
TEST(CommandLine, CamerasAndLabel) {
  // The port is part of the row because the number of cameras and the first port limit each other.
  struct Case {
    std::vector<std::string> arguments;
    int cameras;
    std::uint16_t port;
    std::string labelPattern;
  };
  // With 1000 cameras the highest first port is 64536, since 64536 + 999 = 65535. Port 0 is free
  // of that sum, as the system chooses each port. "007" is read as decimal 7. The label " !~" uses
  // the first and the last printable ASCII characters, the space and the tilde. An empty label
  // given as an argument of its own is accepted and leaves the same empty pattern as no label.
  const Case cases[] = {
      {{}, 1, 8082, ""},
      {{"--cameras", "1"}, 1, 8082, ""},
      {{"--cameras=1000"}, 1000, 8082, ""},
      {{"--cameras", "1000", "--port", "64536"}, 1000, 64536, ""},
      {{"--cameras", "1000", "--port", "0"}, 1000, 0, ""},
      {{"--cameras", "007"}, 7, 8082, ""},
      {{"--label", "CAM %n"}, 1, 8082, "CAM %n"},
      {{"--label=%n/%p 100%%"}, 1, 8082, "%n/%p 100%%"},
      {{"--label", " !~"}, 1, 8082, " !~"},
      {{"--label", ""}, 1, 8082, ""},
      // A repeated option takes its last value.
      {{"--cameras", "3", "--cameras", "2", "--label", "a", "--label", "b"}, 2, 8082, "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.arguments));
    const CommandLineResult result = ParseCommandLine(kName, c.arguments);
    ASSERT_TRUE(result.settings.has_value()) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.settings->cameras, c.cameras);
    EXPECT_EQ(result.settings->port, c.port);
    // The pattern must come back untouched, with %n, %p and even %% still in it. Filling them in
    // needs a camera's number and port, which are not known yet.
    EXPECT_EQ(result.settings->labelPattern, c.labelPattern);
    // The label is made per camera by its listener, never by the command line.
    EXPECT_EQ(result.settings->stream.label, "");
  }
}

// An empty optional means no limit. It is kept apart from 0, which the parser refuses as a limit.
struct LimitsAccepted {
  std::vector<std::string> arguments;
  std::optional<std::size_t> total;
  std::optional<std::size_t> perNetwork;
};

// No limit unless asked; each option sets its own, and neither reads requests.
// Faults only when asked; every --fault adds one, in order, with the share and seed given.
TEST(CommandLine, Faults) {
  // The kinds are listed in the order of the options. An empty seed means that the row did not
  // give one, so there is nothing to compare it with.
  struct Case {
    std::vector<std::string> arguments;
    std::vector<FaultKind> kinds;
    double share;
    std::optional<std::uint64_t> seed;
  };
  // --fault adds to a list, while --fault-share and --seed are replaced by a later one: two resets
  // stay two faults, and of the shares .5 and 1 the 1 remains. 18446744073709551615 is the largest
  // 64-bit seed, one below the refused value in the other table. Seed 0 is a seed like any other
  // and must not be taken for "none given".
  const Case cases[] = {
      {{"--fault", "drop"}, {FaultKind::Drop}, 1, std::nullopt},
      {{"--fault=corrupt:p=0.2", "--fault", "jitter:max=1s", "--seed", "0"},
       {FaultKind::Corrupt, FaultKind::Jitter},
       1,
       0},
      {{"--fault", "truncate", "--fault-share", "0.25", "--seed", "18446744073709551615"},
       {FaultKind::Truncate},
       0.25,
       18446744073709551615u},
      {{"--fault", "reset", "--fault", "reset", "--fault-share", ".5", "--fault-share", "1"},
       {FaultKind::Reset, FaultKind::Reset},
       1,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.arguments));
    const CommandLineResult result = ParseCommandLine(kName, c.arguments);
    ASSERT_TRUE(result.settings.has_value()) << result.err;
    // The plan is shared and read-only for those who hold it. It is null when no fault was asked
    // for, so it has to be checked before it is used.
    const std::shared_ptr<const FaultPlan>& plan = result.settings->stream.faults;
    ASSERT_NE(plan, nullptr);
    std::vector<FaultKind> kinds;
    // Takes just the kinds, which makes order and duplicates comparable in one step. The details
    // of a fault, such as p=0.2 or max=1s, are not compared here; these rows show that they are
    // accepted.
    for (const FaultSpec& fault : plan->faults) kinds.push_back(fault.kind);
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(plan->share, c.share);
    // Tests whether the row names a seed and not whether the seed is zero, so the row with seed 0
    // is compared as well.
    if (c.seed) {
      EXPECT_EQ(plan->seed, *c.seed);
    }
  }
  // Without --fault there must be no plan at all, rather than a plan with an empty list.
  const CommandLineResult none = ParseCommandLine(kName, {});
  ASSERT_TRUE(none.settings.has_value());
  EXPECT_EQ(none.settings->stream.faults, nullptr);
  // Without --seed each run chooses its own.
  const CommandLineResult first = ParseCommandLine(kName, {"--fault", "drop"});
  // The same arguments parsed twice in one process must give two seeds. A fixed default, or one
  // computed from the arguments, would make them equal.
  const CommandLineResult second = ParseCommandLine(kName, {"--fault", "drop"});
  // Both results are checked first, because the comparison below reaches through both of them to
  // their plans.
  ASSERT_TRUE(first.settings && second.settings);
  EXPECT_NE(first.settings->stream.faults->seed, second.settings->stream.faults->seed);
}

TEST(CommandLine, ConnectionLimits) {
  // Each option is tried alone and then both together, with the other limit expected to stay
  // empty: --max-clients 1 must not also limit a single address. 1000000 is the largest number
  // accepted; 1000001 is among the refused.
  const LimitsAccepted cases[] = {
      {{}, std::nullopt, std::nullopt},
      {{"--max-clients", "1"}, 1, std::nullopt},
      {{"--max-clients=1000000"}, 1000000, std::nullopt},
      {{"--max-clients-per-address", "4"}, std::nullopt, 4},
      {{"--max-clients", "100", "--max-clients-per-address=10"}, 100, 10},
      // A repeated option takes its last value.
      {{"--max-clients", "3", "--max-clients", "7"}, 7, std::nullopt},
  };
  for (const LimitsAccepted& c : cases) {
    SCOPED_TRACE(Joined(c.arguments));
    const CommandLineResult result = ParseCommandLine(kName, c.arguments);
    ASSERT_TRUE(result.settings.has_value()) << result.err;
    // Compares two optionals, so a row without this limit fails if the parser sets any number, and
    // a row with one fails if it is left empty.
    EXPECT_EQ(result.settings->stream.limits.total, c.total);
    EXPECT_EQ(result.settings->stream.limits.perNetwork, c.perNetwork);
    // Any must be true exactly when the row has arguments, which holds because this table uses no
    // options but the two limits.
    EXPECT_EQ(result.settings->stream.limits.Any(), !c.arguments.empty());
    EXPECT_FALSE(result.settings->stream.http.ReadsRequest());
  }
}

// The log and the metrics are off by default; each option turns its part on, and the metrics
// stay on loopback unless told otherwise.
TEST(CommandLine, LogAndMetricsOptions) {
  // The port is optional and the address is not: the address has its loopback default even while
  // the metrics are off, and an empty port is what means off.
  struct Case {
    std::vector<std::string> arguments;
    std::optional<LogFormat> log;
    std::optional<std::uint16_t> metricsPort;
    std::string metricsAddress;
  };
  // Port 0 and no port are different outcomes: the first turns the metrics on at a port the system
  // chooses, the second leaves them off. In the last row --metrics-listen comes before
  // --metrics-port, so the check that one needs the other has to wait until all arguments have
  // been read.
  const Case cases[] = {
      {{}, std::nullopt, std::nullopt, "127.0.0.1"},
      {{"--log", "text"}, LogFormat::Text, std::nullopt, "127.0.0.1"},
      {{"--log=json"}, LogFormat::Json, std::nullopt, "127.0.0.1"},
      {{"--log", "text", "--log", "json"}, LogFormat::Json, std::nullopt, "127.0.0.1"},
      {{"--metrics-port", "0"}, std::nullopt, 0, "127.0.0.1"},
      {{"--metrics-port=9100", "--metrics-listen", "::"}, std::nullopt, 9100, "::"},
      {{"--metrics-listen", "10.0.0.2", "--metrics-port", "9", "--log", "json"},
       LogFormat::Json,
       9,
       "10.0.0.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.arguments));
    const CommandLineResult result = ParseCommandLine(kName, c.arguments);
    ASSERT_TRUE(result.settings.has_value()) << result.err;
    EXPECT_EQ(result.settings->log, c.log);
    EXPECT_EQ(result.settings->metricsPort, c.metricsPort);
    // The address is compared in its printed form, so the row must use the form ToString gives,
    // such as "::" for every IPv6 address.
    EXPECT_EQ(result.settings->metricsAddress.ToString(), c.metricsAddress);
    // The log and the metrics read no request: the stream's port goes on never reading one.
    EXPECT_FALSE(result.settings->stream.http.ReadsRequest());
  }
}

// A password file of one user, private to its owner as the program asks, in `directory`; its
// path, or nothing if it could not be made so.
std::string WriteUsersFile(const test::TempDirectory& directory) {
  // The path lies inside the caller's directory, so the directory object must live as long as the
  // file is needed.
  const std::string path = (directory.Path() / "users").string();
  {
    // The stream lives in a block of its own so that its end writes out the buffer and closes the
    // file. Without the block the text could still be in the buffer when the parser opens the
    // path.
    std::ofstream file(path);
    // The password is "pass" (openssl passwd -6 -salt zvtestsalt pass).
    file << "user:$6$zvtestsalt$x5zOKG2NdwDms0rdfoZzanBxUsNVnyQs3pUxS5KwPyvSYC1uNoDQfw981v1sHCEKSh"
            "Ogxer4urRyr2YsyN8Vd/\n";
  }
  // Mode 0600 lets the owner read and write and gives nobody else access. An empty path reports
  // failure, which the callers check before they pass it on.
  return ::chmod(path.c_str(), 0600) == 0 ? path : "";
}

// A credentials file that cannot be used stops the program before it listens, with the
// reason; a good one is loaded.
TEST(CommandLine, AuthFileIsLoadedOrRefusedWithItsReason) {
  // Declared first because the password file lives in it and is read by the parser below.
  test::TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const std::string good = WriteUsersFile(directory);
  ASSERT_FALSE(good.empty());
  const CommandLineResult loaded = ParseCommandLine(kName, {"--auth-file", good});
  ASSERT_TRUE(loaded.settings.has_value()) << loaded.err;
  // Must hold before the next check, which reaches through the pointer.
  ASSERT_NE(loaded.settings->stream.http.logins, nullptr);
  // The file has one line, so one user. Current is asked for at the moment of use, because the
  // users can be read again while the program runs.
  EXPECT_EQ(loaded.settings->stream.http.logins->Current()->UserCount(), 1U);
  // Kept for SIGHUP, which reads it again.
  EXPECT_EQ(loaded.settings->authFile, good);
  // Logins alone are enough to have the request read: without its headers there would be no
  // credentials to check.
  EXPECT_TRUE(loaded.settings->stream.http.ReadsRequest());

  // A name in the fresh directory that is never created, so opening it must fail whatever else
  // exists on the machine.
  const std::string missing = (directory.Path() / "none").string();
  const CommandLineResult refused = ParseCommandLine(kName, {"--auth-file", missing});
  EXPECT_FALSE(refused.settings.has_value());
  EXPECT_EQ(refused.exitStatus, kUsageExitStatus);
  EXPECT_TRUE(refused.err.starts_with("zembroview: ")) << refused.err;
  // The message must name the file, since the reason alone would not tell which path was meant.
  EXPECT_NE(refused.err.find(missing), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "");
}

// No option excludes another (only --metrics-listen needs --metrics-port): all of them at once
// set what each sets alone.
TEST(CommandLine, EveryOptionAtOnceSetsWhatEachSets) {
  test::TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const std::string users = WriteUsersFile(directory);
  ASSERT_FALSE(users.empty());
  // The values differ from the defaults, so an option that is overlooked shows up below: port 0
  // instead of 8082, quality 50 instead of 90, metrics on ::1 instead of 127.0.0.1. The options
  // that depend on another have it beside them: --metrics-listen with --metrics-port, and
  // --fault-share and --seed with --fault. Port 0 also keeps the 4 cameras clear of the limit on
  // the last port.
  const CommandLineResult result = ParseCommandLine(kName, {"--port",
                                                            "0",
                                                            "--listen",
                                                            "::1",
                                                            "--fps",
                                                            "25",
                                                            "--size",
                                                            "320x200",
                                                            "--quality",
                                                            "50",
                                                            "--headless",
                                                            "--snapshot",
                                                            "/s.jpg",
                                                            "--auth-file",
                                                            users,
                                                            "--cors",
                                                            "*",
                                                            "--timestamps",
                                                            "--max-clients",
                                                            "3",
                                                            "--max-clients-per-address",
                                                            "2",
                                                            "--log",
                                                            "json",
                                                            "--metrics-port",
                                                            "9",
                                                            "--metrics-listen",
                                                            "::1",
                                                            "--cameras",
                                                            "4",
                                                            "--label",
                                                            "C%n",
                                                            "--fault",
                                                            "stall",
                                                            "--fault-share",
                                                            "0.5",
                                                            "--seed",
                                                            "9"});
  ASSERT_TRUE(result.settings.has_value()) << result.err;
  // A short name for the settings, taken after the check above has shown that there are some.
  const ProgramSettings& settings = *result.settings;
  EXPECT_EQ(settings.port, 0);
  EXPECT_EQ(settings.address, IpAddress::Parse("::1"));
  EXPECT_EQ(settings.stream.framesPerSecond, 25.0);
  EXPECT_EQ(FrameSizeText(settings.stream.format.size), "320x200");
  EXPECT_EQ(settings.stream.format.quality, 50);
  EXPECT_EQ(settings.window, WindowChoice::Never);
  EXPECT_EQ(settings.stream.http.snapshotPath, "/s.jpg");
  EXPECT_NE(settings.stream.http.logins, nullptr);
  EXPECT_EQ(settings.authFile, users);
  EXPECT_EQ(settings.stream.http.corsOrigin, "*");
  EXPECT_EQ(settings.stream.http.stamps, PartStamps::On);
  // The expected number is wrapped in an optional so that a missing limit fails the comparison
  // instead of being dereferenced.
  EXPECT_EQ(settings.stream.limits.total, std::optional<std::size_t>(3));
  EXPECT_EQ(settings.stream.limits.perNetwork, std::optional<std::size_t>(2));
  // An empty optional does not equal a value, so this also proves that the log was turned on.
  EXPECT_EQ(settings.log, LogFormat::Json);
  EXPECT_EQ(settings.metricsPort, std::optional<std::uint16_t>(9));
  EXPECT_EQ(settings.metricsAddress.ToString(), "::1");
  EXPECT_EQ(settings.cameras, 4);
  EXPECT_EQ(settings.labelPattern, "C%n");
  // The three checks below go through this pointer, so a missing plan has to stop the test here.
  ASSERT_NE(settings.stream.faults, nullptr);
  EXPECT_EQ(settings.stream.faults->faults.size(), 1u);
  EXPECT_EQ(settings.stream.faults->share, 0.5);
  EXPECT_EQ(settings.stream.faults->seed, 9u);
}

// Help counts as a success although no settings come back, so the caller has to go by the exit
// status and not take missing settings for an error. The text must be on standard output, where it
// can be piped to a pager.
TEST(CommandLine, HelpGoesToStandardOutputWithEveryOptionAndStatusZero) {
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    // Asked for among other options, it is still the help that comes.
    const CommandLineResult result = ParseCommandLine(kName, {"--port", "0", flag});
    EXPECT_FALSE(result.settings.has_value());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with("Usage: zembroview [OPTIONS]\n")) << result.out;
    // The options are looked for together with the name of their value. "--fault" alone would also
    // be found inside "--fault-share P", and "--max-clients" inside "--max-clients-per-address N",
    // so a missing entry could hide behind a longer one. The two entries that begin with spaces
    // stand for the indented list of fault kinds. A new option should get its entry here.
    for (const char* option : {"--help",
                               "--version",
                               "--port N",
                               "--listen ADDR",
                               "--fps R",
                               "--size WxH",
                               "--quality Q",
                               "--headless",
                               "--snapshot PATH",
                               "--auth-file FILE",
                               "--cors ORIGIN",
                               "--timestamps",
                               "--max-clients N",
                               "--max-clients-per-address N",
                               "--log FORMAT",
                               "--metrics-port N",
                               "--metrics-listen ADDR",
                               "--cameras N",
                               "--label TEXT",
                               "--fault SPEC",
                               "--fault-share P",
                               "--seed N",
                               "  drop:after=N",
                               "  late-head:after=T",
                               "--rtsp-port N",
                               "--rtsp-session-timeout S"}) {
      // Keeps going after a miss, so one run names all the options that are absent from the help.
      EXPECT_NE(result.out.find(option), std::string::npos) << "no " << option;
    }
    // Every line fits a terminal of 80 columns.
    std::size_t begin = 0;
    // Walks the text from one line break to the next: begin is the start of a line and end its
    // line break. In the step, begin must move first, because the search that finds the next end
    // starts from it. Text after the last line break would not be measured.
    for (std::size_t end = result.out.find('\n'); end != std::string::npos;
         begin = end + 1, end = result.out.find('\n', begin)) {
      // The length leaves out the line break, so a line of exactly 80 characters still passes. The
      // count is in bytes, which matches columns as long as the help is plain ASCII.
      EXPECT_LE(end - begin, 80u) << result.out.substr(begin, end - begin);
    }
  }
}

// Like help, this ends with status 0 and without settings.
TEST(CommandLine, VersionGoesToStandardOutputWithStatusZero) {
  const CommandLineResult result = ParseCommandLine(kName, {"--version"});
  EXPECT_FALSE(result.settings.has_value());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  // The whole output is compared, so any extra line or word fails. The macro is a string literal
  // set outside this code; starting from a std::string is what lets + join the pieces.
  EXPECT_EQ(result.out, std::string("zembroview ") + ZV_PROJECT_VERSION + "\n");
}

// An address as it would be given to --listen, the port, and the URL a browser should be offered.
struct Served {
  std::string address;
  std::uint16_t port;
  std::string url;
};

// Where a browser on the machine finds the stream: the loopback address for a listener on
// every address, the address itself otherwise, IPv6 in brackets.
TEST(StreamAddress, IsAUrlThatReachesTheListener) {
  for (const Served& served :
       {Served{"0.0.0.0", 8082, "http://127.0.0.1:8082"},
        Served{"127.0.0.1", 8082, "http://127.0.0.1:8082"},
        Served{"10.1.2.3", 1, "http://10.1.2.3:1"}, Served{"::", 8082, "http://[::1]:8082"},
        Served{"::1", 40000, "http://[::1]:40000"},
        Served{"2001:db8::7", 8082, "http://[2001:db8::7]:8082"},
        Served{"[2001:DB8:0:0::7]", 8082, "http://[2001:db8::7]:8082"}}) {
    SCOPED_TRACE(served.address);
    const std::optional<IpAddress> address = IpAddress::Parse(served.address);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(StreamUrl(*address, served.port), served.url);
  }
}

// Without options, the line and the link are what they always were.
TEST(StreamAddress, WithoutOptionsTheAddressLineIsTheUsualOne) {
  // Takes the address and the port from a real parse of no arguments, so a changed default is
  // noticed here as well.
  const CommandLineResult parsed = ParseCommandLine(kName, {});
  ASSERT_TRUE(parsed.settings.has_value());
  EXPECT_EQ(AddressLine(parsed.settings->address, parsed.settings->port),
            "Zembroview IP sur le port 8082: http://127.0.0.1:8082");
  // Ties the constant to the defaults of the parser: changing the default port or address without
  // the constant fails here.
  EXPECT_EQ(StreamUrl(parsed.settings->address, parsed.settings->port), kStreamAddress);
}

// The RTSP line names every camera's RTSP URL, reached as the stream's is.
TEST(StreamAddress, TheRtspLineNamesEveryCamerasRtspUrl) {
  // One port for each camera, in the order of the cameras; here a single camera.
  const std::uint16_t one[] = {8554};
  EXPECT_EQ(RtspAddressLine(IpAddress::AnyIPv4(), one), "RTSP: rtsp://127.0.0.1:8554/");
  const std::uint16_t two[] = {8554, 8555};
  // The URLs are separated by one space, with nothing after the last. The wildcard :: is replaced
  // by [::1], as in the stream's URL. The address is dereferenced unchecked, so the literal must
  // be one that Parse accepts.
  EXPECT_EQ(RtspAddressLine(*IpAddress::Parse("::"), two),
            "RTSP: rtsp://[::1]:8554/ rtsp://[::1]:8555/");
  EXPECT_EQ(RtspUrl(*IpAddress::Parse("10.1.2.3"), 1), "rtsp://10.1.2.3:1/");
  // The window's row names the first camera's, as its link does.
  EXPECT_EQ(RtspRowText(*IpAddress::Parse("::"), two), "RTSP : rtsp://[::1]:8554/");
  // The reason is passed in as text here, whereas CannotServeLine takes the errno value. The
  // advice must name --rtsp-port, since --port would move the wrong listener.
  const std::string failed =
      RtspCannotServeLine("zembroview", IpAddress::AnyIPv4(), 8554, "Address already in use");
  EXPECT_EQ(failed,
            "zembroview: cannot serve RTSP on address 0.0.0.0, port 8554: Address already in use; "
            "choose another port with --rtsp-port (--rtsp-port 0 lets the system choose one)");
}

// An errno value and a piece of the advice that must follow from it.
struct Failed {
  int error;
  std::string advice;
};

TEST(StreamAddress, AFailedStartSaysWhereWhyAndWhatToTry) {
  const IpAddress address = *IpAddress::Parse("::1");
  // The advice has to fit the error: a port in use leads to --port 0, a forbidden port to those
  // from 1024 up, an address that is not on the machine to --listen, and a missing address family
  // to an IPv4 address. ENOBUFS points to neither the port nor the address, so its advice offers
  // both options.
  for (const Failed& failed :
       {Failed{EADDRINUSE, "--port 0"}, Failed{EACCES, "from 1024 up with --port"},
        Failed{EADDRNOTAVAIL, "--listen"}, Failed{EAFNOSUPPORT, "IPv4 address with --listen"},
        Failed{ENOBUFS, "--port, or another address with --listen"}}) {
    SCOPED_TRACE(failed.error);
    const std::string line = CannotServeLine("zembroview", address, 8082, failed.error);
    // The reason is taken from strerror while the test runs, because its wording depends on the
    // platform. It is copied into a string at once, as a later call may overwrite the buffer it
    // points to.
    EXPECT_TRUE(line.starts_with("zembroview: cannot serve on address ::1, port 8082: " +
                                 std::string(std::strerror(failed.error)) + "; "))
        << line;
    EXPECT_NE(line.find(failed.advice), std::string::npos) << line;
    // The line comes without a line break, so whoever prints it has to add one.
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

// Several cameras: the window's texts name the first and last ports, the line every URL, and
// the link the first camera.
TEST(StreamAddress, SeveralCamerasAreNamedByTheirRangeAndEveryUrl) {
  const IpAddress any = IpAddress::AnyIPv4();
  const std::uint16_t range[] = {8082, 8083, 8084};
  // The texts of the window and the printed line are made from the same address and ports. The
  // caption joins the first and last port with a dash, the first label with the word "à", and the
  // second label holds one URL, since it is the link.
  const FormTexts texts = FormTextsFor(any, range);
  EXPECT_EQ(texts.caption, "Zembroview 8082–8084");
  EXPECT_EQ(texts.label1, "Zembroview IP sur les ports 8082 à 8084");
  EXPECT_EQ(texts.label2, "http://127.0.0.1:8082");
  EXPECT_EQ(AddressLine(any, range),
            "Zembroview IP sur les ports 8082 à 8084: http://127.0.0.1:8082 "
            "http://127.0.0.1:8083 http://127.0.0.1:8084");
  // One camera's texts are the usual ones, whichever form is used.
  const std::uint16_t one[] = {8082};
  // A list of one port and a bare port must give the same text, so a program with one camera shows
  // no sign of the range form.
  EXPECT_EQ(AddressLine(any, one), AddressLine(any, 8082));
  EXPECT_EQ(FormTextsFor(any, one).caption, "Zembroview 8082");
}

// The cameras that could not start are told in one text, runs of alike failures together.
TEST(StreamAddress, CamerasThatCouldNotStartAreToldTogether) {
  // Builds a failure from its camera's number, its port, the step that failed and the errno value.
  // The step's name ends up at the front of the text, e.g. "bind error: camera 2 ...".
  const auto failed = [](int number, std::uint16_t port, const char* step, int error) {
    return CameraFailure{number, port, {step, error}};
  };
  // Copied into strings, because strerror may reuse its buffer on the next call and both texts are
  // needed at once.
  const std::string inUse = std::strerror(EADDRINUSE);
  const std::string denied = std::strerror(EACCES);
  // The failures are given in rising camera number, which is what lets neighbours be joined into a
  // run.
  struct Case {
    std::vector<CameraFailure> failures;
    std::string text;
  };
  // Cameras 3, 4 and 5 with the same step and error become "cameras 3 to 5 (ports 8084 to 8086)".
  // The third row makes four runs: 1 and 2 belong together, 4 stands alone because 3 is missing, 5
  // has another error and 6 another step. In the last row both ports are 0, so the range shrinks
  // to "(port 0)" while the cameras are still counted as 1 to 2.
  const Case cases[] = {
      {{failed(2, 8083, "bind error", EADDRINUSE)}, "bind error: camera 2 (port 8083): " + inUse},
      {{failed(3, 8084, "bind error", EADDRINUSE), failed(4, 8085, "bind error", EADDRINUSE),
        failed(5, 8086, "bind error", EADDRINUSE)},
       "bind error: cameras 3 to 5 (ports 8084 to 8086): " + inUse},
      // A gap, another reason or another step starts a new run.
      {{failed(1, 1000, "bind error", EACCES), failed(2, 1001, "bind error", EACCES),
        failed(4, 1003, "bind error", EACCES), failed(5, 1004, "bind error", EADDRINUSE),
        failed(6, 1005, "listen error", EADDRINUSE)},
       "bind error: cameras 1 to 2 (ports 1000 to 1001): " + denied +
           "; bind error: camera 4 (port 1003): " + denied +
           "; bind error: camera 5 (port 1004): " + inUse +
           "; listen error: camera 6 (port 1005): " + inUse},
      {{failed(1, 0, "Socket server", EMFILE), failed(2, 0, "Socket server", EMFILE)},
       "Socket server: cameras 1 to 2 (port 0): " + std::string(std::strerror(EMFILE))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CameraFailuresText(c.failures), c.text);
  }
  // Uses the second row by its index, so a row added before it changes what is tested. The advice
  // at the end fits a port in use; a row with another error there would not match it. The address
  // stands without a port, since the ports are named with the cameras.
  const std::string line =
      CamerasCannotServeLine("zembroview", IpAddress::AnyIPv4(), cases[1].failures);
  EXPECT_EQ(line, "zembroview: cannot serve on address 0.0.0.0: " + cases[1].text +
                      "; another program listens there; choose another port with --port "
                      "(--port 0 lets the system choose one)");
}

}  // namespace
}  // namespace zv
