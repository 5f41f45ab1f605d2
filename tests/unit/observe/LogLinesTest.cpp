// The log's lines as pure functions: each kind of event, in both formats, gives exactly the line
// of the table, whatever a client put in its request line or user name; and every JSON line is
// read back by Python's own JSON reader.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "net/IpAddress.h"
#include "observe/CameraTag.h"
#include "observe/LogEscape.h"
#include "observe/LogLines.h"

namespace zv {
namespace {

using namespace std::chrono;

// The hour, minute, second, month and day are all single digits and the milliseconds have two, so
// a formatter that forgets to pad shows up in every expected line: 12 ms must print as .012, not
// .12.
const system_clock::time_point kTime =
    sys_days{year{2024} / 3 / 5} + hours{7} + minutes{8} + seconds{9} + milliseconds{12};

// The result of Parse is dereferenced without a check, so the address must be a literal that
// parses.
Endpoint Peer(const char* address, std::uint16_t port) {
  return Endpoint{*IpAddress::Parse(address), port};
}

// The two expected values include the quotes around them, because TextValue and JsonString both
// return the value already quoted.
struct EscapeCase {
  std::string bytes;
  std::string text;
  std::string json;
};

TEST(LogEscape, EveryByteFromAClientStaysInsideItsValue) {
  // The case with a NUL passes its length, 5, since a string built from the bare literal would end
  // after the "n". The JSON expected for "é€" is an ordinary literal, not a raw one, because a raw
  // literal would keep \xc3 as four characters instead of one byte.
  const std::vector<EscapeCase> cases = {
      {"GET / HTTP/1.1", R"("GET / HTTP/1.1")", R"("GET / HTTP/1.1")"},
      {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"a\r\nevent=forged", R"("a\x0d\x0aevent=forged")", R"("a\u000d\u000aevent=forged")"},
      {std::string("n\0l\t\x7f", 5), R"("n\x00l\x09\x7f")", R"("n\u0000l\u0009\u007f")"},
      // Valid UTF-8 ("é", "€") stays in JSON; the text format is ASCII.
      {"\xc3\xa9\xe2\x82\xac", R"("\xc3\xa9\xe2\x82\xac")", "\"\xc3\xa9\xe2\x82\xac\""},
      // A C1 control is valid UTF-8 but still a control.
      {"\xc2\x85", R"("\xc2\x85")", R"("\u0085")"},
      // Not UTF-8: a stray continuation byte, a lead byte cut short, an overlong slash, a
      // surrogate, a byte that never starts anything.
      {"\x80", R"("\x80")", R"("\ufffd")"},
      {"\xe2\x82", R"("\xe2\x82")", R"("\ufffd\ufffd")"},
      {"\xc0\xaf", R"("\xc0\xaf")", R"("\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")", R"("\ufffd\ufffd\ufffd")"},
      {"\xff", R"("\xff")", R"("\ufffd")"},
  };
  // A failure prints the escaped text rather than the input, so control bytes do not reach the
  // terminal.
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(TextValue(c.bytes), c.text) << c.text;
    EXPECT_EQ(JsonString(c.bytes), c.json) << c.text;
  }
}

// The cut leaves exactly kLogFieldLimitBytes bytes, with no mark that something was dropped; a
// text under the limit comes back unchanged.
TEST(LogEscape, ClientTextIsCutToTheLimit) {
  const std::string longText(kLogFieldLimitBytes + 100, 'x');
  EXPECT_EQ(ClientText(longText), std::string(kLogFieldLimitBytes, 'x'));
  EXPECT_EQ(ClientText("short"), "short");
}

// The epoch shows that the fraction is printed even when it is zero. The last millisecond of 2000,
// a leap year, would land on another date if the day count were off by one.
TEST(LogLines, UtcTimestampHasMillisecondsAndTheZone) {
  EXPECT_EQ(UtcTimestamp(kTime), "2024-03-05T07:08:09.012Z");
  EXPECT_EQ(UtcTimestamp(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(UtcTimestamp(sys_days{year{2000} / 12 / 31} + hours{23} + minutes{59} + seconds{59} +
                         milliseconds{999}),
            "2000-12-31T23:59:59.999Z");
}

// What goes is the part from the first colon of the user information up to the last @ before the
// path. In "u:p@ss@host/a" the password is "p@ss", so stopping at the first @ would leave "ss" in
// the log. The colons of [::1]:8082 come after the @ and stay, and in "host:8082/a@b:c" the @ is
// in the path, so the port is not taken for a password.
TEST(LogLines, RequestLineLosesTheUrlsPassword) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GET / HTTP/1.1", "GET / HTTP/1.1"},
      {"GET http://user:pass@[::1]:8082/s.jpg HTTP/1.1",
       "GET http://user@[::1]:8082/s.jpg HTTP/1.1"},
      {"GET http://u:p@ss@host/a HTTP/1.1", "GET http://u@host/a HTTP/1.1"},
      {"GET http://user@host/ HTTP/1.1", "GET http://user@host/ HTTP/1.1"},
      {"GET http://host:8082/a@b:c HTTP/1.1", "GET http://host:8082/a@b:c HTTP/1.1"},
      // A URL in the query loses its password too: better a changed query than a password.
      {"GET /a?x=http://u:p@h HTTP/1.1", "GET /a?x=http://u@h HTTP/1.1"},
      {"", ""},
  };
  for (const auto& [line, logged] : cases) EXPECT_EQ(RequestLineForLog(line), logged) << line;
}

// The line is built while the table is filled in, because the functions under test take different
// arguments; the loop then has only strings to compare. The expected text has no final newline,
// which the loop adds.
struct LineCase {
  const char* name;
  std::string line;  // what the function gave
  std::string expected;
};

// The peer is fixed here and written out again in the prefixes of the tests that use this, so the
// two must change together. Frames and bytes are neighbours of the same type: swapped arguments
// still compile and show only as a failed comparison. Transport and faults keep their defaults
// unless the caller sets them afterwards.
ConnectionSummary Summary(std::string requestLine, ConnectionAnswer answer,
                          std::optional<int> status, std::int64_t frames, std::int64_t bytes,
                          milliseconds duration, ConnectionEnd end) {
  ConnectionSummary summary;
  summary.peer = Peer("192.0.2.7", 50123);
  summary.requestLine = std::move(requestLine);
  summary.answer = answer;
  summary.status = status;
  summary.frames = frames;
  summary.bytes = bytes;
  summary.duration = duration;
  summary.end = end;
  return summary;
}

// Faults are not a parameter of Summary, and a table's initializer has no room for a separate
// assignment, so this case gets its own function.
ConnectionSummary FaultySummary() {
  ConnectionSummary summary = Summary("", ConnectionAnswer::Stream, std::nullopt, 3, 63000,
                                      milliseconds{100}, ConnectionEnd::Closed);
  summary.faults = "drop,corrupt";
  return summary;
}

// One summary is rendered in both formats, so each case carries two expected lines, both without
// the final newline.
struct EventCase {
  const char* name;
  ConnectionSummary summary;
  std::string text;
  std::string json;
};

TEST(LogLines, ConnectionLines) {
  // The two prefixes hold what all the cases share. The JSON one opens the object with a brace
  // that each case's own text closes.
  const std::string t =
      "time=2024-03-05T07:08:09.012Z event=connection peer=\"192.0.2.7\" port=50123 ";
  const std::string j =
      R"({"time":"2024-03-05T07:08:09.012Z","event":"connection","peer":"192.0.2.7","port":50123,)";
  // A missing status is left out of the text line but written as null in JSON, while an empty
  // request is written as "" in both. Seconds are the milliseconds with three decimals, also in
  // JSON: 12345 gives 12.345 and 20 gives 0.020. Faults come last, and only when there are some.
  // The summary of the password case holds the whole URL, so it is ConnectionLine itself that must
  // remove the password.
  const std::vector<EventCase> cases = {
      {"stream without reading the request",
       Summary("", ConnectionAnswer::None, std::nullopt, 250, 5600123, milliseconds{12345},
               ConnectionEnd::Reset),
       t + R"(request="" answer=none frames=250 bytes=5600123 seconds=12.345 end=reset)",
       j + R"("request":"","answer":"none","status":null,"frames":250,"bytes":5600123,"seconds":12.345,"end":"reset"})"},
      {"stream",
       Summary("GET / HTTP/1.1", ConnectionAnswer::Stream, std::nullopt, 3, 70000,
               milliseconds{1500}, ConnectionEnd::Closed),
       t + R"(request="GET / HTTP/1.1" answer=stream frames=3 bytes=70000 seconds=1.500 end=closed)",
       j + R"("request":"GET / HTTP/1.1","answer":"stream","status":null,"frames":3,"bytes":70000,"seconds":1.500,"end":"closed"})"},
      {"snapshot",
       Summary("GET /s.jpg HTTP/1.0", ConnectionAnswer::Snapshot, std::nullopt, 1, 22000,
               milliseconds{20}, ConnectionEnd::Closed),
       t + R"(request="GET /s.jpg HTTP/1.0" answer=snapshot frames=1 bytes=22000 seconds=0.020 end=closed)",
       j + R"("request":"GET /s.jpg HTTP/1.0","answer":"snapshot","status":null,"frames":1,"bytes":22000,"seconds":0.020,"end":"closed"})"},
      {"refusal with a status",
       Summary("DELETE /x HTTP/1.1", ConnectionAnswer::Status, 405, 0, 150, milliseconds{2},
               ConnectionEnd::Closed),
       t + R"(request="DELETE /x HTTP/1.1" answer=status status=405 frames=0 bytes=150 seconds=0.002 end=closed)",
       j + R"("request":"DELETE /x HTTP/1.1","answer":"status","status":405,"frames":0,"bytes":150,"seconds":0.002,"end":"closed"})"},
      {"hostile request line",
       Summary("GET /\"\r\nevent=forged \\\x01\xff HTTP/1.1", ConnectionAnswer::Status, 401, 0, 200,
               milliseconds{0}, ConnectionEnd::Vanished),
       t + R"(request="GET /\"\x0d\x0aevent=forged \\\x01\xff HTTP/1.1" answer=status status=401 frames=0 bytes=200 seconds=0.000 end=vanished)",
       j + R"("request":"GET /\"\u000d\u000aevent=forged \\\u0001\ufffd HTTP/1.1","answer":"status","status":401,"frames":0,"bytes":200,"seconds":0.000,"end":"vanished"})"},
      {"password in the URL",
       Summary("GET http://user:Sekr1t@h/ HTTP/1.1", ConnectionAnswer::Status, 401, 0, 200,
               milliseconds{1}, ConnectionEnd::Closed),
       t + R"(request="GET http://user@h/ HTTP/1.1" answer=status status=401 frames=0 bytes=200 seconds=0.001 end=closed)",
       j + R"("request":"GET http://user@h/ HTTP/1.1","answer":"status","status":401,"frames":0,"bytes":200,"seconds":0.001,"end":"closed"})"},
      {"stream given faults", FaultySummary(),
       t + R"(request="" answer=stream frames=3 bytes=63000 seconds=0.100 end=closed faults=drop,corrupt)",
       j + R"("request":"","answer":"stream","status":null,"frames":3,"bytes":63000,"seconds":0.100,"end":"closed","faults":"drop,corrupt"})"},
  };
  // Adding the newline here makes it part of what is checked: a line without one, or with two,
  // fails.
  for (const EventCase& c : cases) {
    EXPECT_EQ(ConnectionLine(LogFormat::Text, kTime, c.summary), c.text + "\n") << c.name;
    EXPECT_EQ(ConnectionLine(LogFormat::Json, kTime, c.summary), c.json + "\n") << c.name;
  }
}

// An RTSP session's line: no request, answer or status, but the transport its RTP went by.
TEST(LogLines, RtspSessionLines) {
  // Setting the transport is what turns the line into an rtsp_session; the summaries of the test
  // above leave it alone and give a connection. Frames, bytes and duration are the same in each
  // case, so only the transport, the end and the faults differ.
  const auto session = [](Transport transport, ConnectionEnd end, std::string faults) {
    ConnectionSummary summary =
        Summary("", ConnectionAnswer::None, std::nullopt, 250, 5600123, milliseconds{10000}, end);
    summary.transport = transport;
    summary.faults = std::move(faults);
    return summary;
  };
  const std::string t =
      "time=2024-03-05T07:08:09.012Z event=rtsp_session peer=\"192.0.2.7\" port=50123 ";
  const std::string j =
      R"({"time":"2024-03-05T07:08:09.012Z","event":"rtsp_session","peer":"192.0.2.7","port":50123,)";
  // The JSON has no status at all here, where a connection's line would have null. An empty fault
  // list leaves the field out in both formats.
  const std::vector<EventCase> cases = {
      {"tcp", session(Transport::RtspTcp, ConnectionEnd::Closed, ""),
       t + "transport=tcp frames=250 bytes=5600123 seconds=10.000 end=closed",
       j + R"("transport":"tcp","frames":250,"bytes":5600123,"seconds":10.000,"end":"closed"})"},
      {"udp vanished with faults", session(Transport::RtspUdp, ConnectionEnd::Vanished, "stall"),
       t + "transport=udp frames=250 bytes=5600123 seconds=10.000 end=vanished faults=stall",
       j + R"("transport":"udp","frames":250,"bytes":5600123,"seconds":10.000,"end":"vanished","faults":"stall"})"},
  };
  for (const EventCase& c : cases) {
    EXPECT_EQ(ConnectionLine(LogFormat::Text, kTime, c.summary), c.text + "\n") << c.name;
    EXPECT_EQ(ConnectionLine(LogFormat::Json, kTime, c.summary), c.json + "\n") << c.name;
  }
}

TEST(LogLines, LoginFailedAndRefusalLines) {
  // The address is logged without brackets, since the port has a field of its own and cannot be
  // mistaken for a part of it.
  const Endpoint v6 = Peer("2001:db8::7", 443);
  const std::vector<LineCase> cases = {
      {"login", LoginFailedLine(LogFormat::Text, kTime, v6, "alice"),
       R"(time=2024-03-05T07:08:09.012Z event=login_failed peer="2001:db8::7" port=443 user="alice")"},
      {"login json", LoginFailedLine(LogFormat::Json, kTime, v6, "alice"),
       R"({"time":"2024-03-05T07:08:09.012Z","event":"login_failed","peer":"2001:db8::7","port":443,"user":"alice"})"},
      {"hostile user", LoginFailedLine(LogFormat::Text, kTime, v6, "a\"\n\\b\xfe"),
       R"(time=2024-03-05T07:08:09.012Z event=login_failed peer="2001:db8::7" port=443 user="a\"\x0a\\b\xfe")"},
      {"hostile user json", LoginFailedLine(LogFormat::Json, kTime, v6, "a\"\n\\b\xfe"),
       R"({"time":"2024-03-05T07:08:09.012Z","event":"login_failed","peer":"2001:db8::7","port":443,"user":"a\"\u000a\\b\ufffd"})"},
      {"refused", RefusalLine(LogFormat::Text, kTime, v6, Refusal::MaxClients, 0),
       R"(time=2024-03-05T07:08:09.012Z event=refused peer="2001:db8::7" port=443 reason=max_clients suppressed=0)"},
      {"refused json", RefusalLine(LogFormat::Json, kTime, v6, Refusal::MaxClientsPerAddress, 41),
       R"({"time":"2024-03-05T07:08:09.012Z","event":"refused","peer":"2001:db8::7","port":443,"reason":"max_clients_per_address","suppressed":41})"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(c.line, c.expected + "\n") << c.name;
}

// A camera's tag puts its number and port right after the event, in every kind of line and
// both formats; without a tag the line has neither field.
TEST(LogLines, CameraFieldsFollowTheEvent) {
  const Endpoint peer = Peer("192.0.2.7", 50123);
  // The camera's port differs from the peer's, so a line that mixed the two up would fail. The
  // second tag has the highest port there is.
  const CameraTag camera{2, 8082};
  const CameraTag last{1000, 65535};
  const ConnectionSummary summary =
      Summary("GET / HTTP/1.1", ConnectionAnswer::Stream, std::nullopt, 3, 70000,
              milliseconds{1500}, ConnectionEnd::Closed);
  // These tails begin right after the event, where the camera's fields would go, so the same tail
  // serves the lines with a camera and those without.
  const std::string connectionText =
      R"(peer="192.0.2.7" port=50123 request="GET / HTTP/1.1" answer=stream frames=3 bytes=70000 seconds=1.500 end=closed)";
  const std::string connectionJson =
      R"("peer":"192.0.2.7","port":50123,"request":"GET / HTTP/1.1","answer":"stream","status":null,"frames":3,"bytes":70000,"seconds":1.500,"end":"closed"})";
  const std::string t = "time=2024-03-05T07:08:09.012Z event=";
  const std::string j = R"({"time":"2024-03-05T07:08:09.012Z","event":)";
  // The camera is the last argument and may be left out, as in the tests above; passing nullopt
  // must give the same form of line. In JSON the number and the port are plain numbers, without
  // quotes.
  const std::vector<LineCase> cases = {
      {"connection", ConnectionLine(LogFormat::Text, kTime, summary, camera),
       t + "connection camera=2 camera_port=8082 " + connectionText},
      {"connection json", ConnectionLine(LogFormat::Json, kTime, summary, camera),
       j + R"("connection","camera":2,"camera_port":8082,)" + connectionJson},
      {"connection, last camera", ConnectionLine(LogFormat::Text, kTime, summary, last),
       t + "connection camera=1000 camera_port=65535 " + connectionText},
      {"connection without a camera", ConnectionLine(LogFormat::Text, kTime, summary, std::nullopt),
       t + "connection " + connectionText},
      {"connection json without a camera",
       ConnectionLine(LogFormat::Json, kTime, summary, std::nullopt),
       j + R"("connection",)" + connectionJson},
      {"login", LoginFailedLine(LogFormat::Text, kTime, peer, "alice", camera),
       t + R"(login_failed camera=2 camera_port=8082 peer="192.0.2.7" port=50123 user="alice")"},
      {"login json", LoginFailedLine(LogFormat::Json, kTime, peer, "alice", camera),
       j + R"("login_failed","camera":2,"camera_port":8082,"peer":"192.0.2.7","port":50123,"user":"alice"})"},
      {"login without a camera",
       LoginFailedLine(LogFormat::Json, kTime, peer, "alice", std::nullopt),
       j + R"("login_failed","peer":"192.0.2.7","port":50123,"user":"alice"})"},
      {"refused", RefusalLine(LogFormat::Text, kTime, peer, Refusal::MaxClients, 7, camera),
       t + R"(refused camera=2 camera_port=8082 peer="192.0.2.7" port=50123 reason=max_clients suppressed=7)"},
      {"refused json",
       RefusalLine(LogFormat::Json, kTime, peer, Refusal::MaxClientsPerAddress, 0, camera),
       j + R"("refused","camera":2,"camera_port":8082,"peer":"192.0.2.7","port":50123,"reason":"max_clients_per_address","suppressed":0})"},
      {"refused without a camera",
       RefusalLine(LogFormat::Text, kTime, peer, Refusal::MaxClients, 7, std::nullopt),
       t + R"(refused peer="192.0.2.7" port=50123 reason=max_clients suppressed=7)"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(c.line, c.expected + "\n") << c.name;
}

// Every line is one line, however long and hostile the client's text: a request line of every
// byte value, repeated past the limit, stays within PIPE_BUF and has one newline, at its end.
TEST(LogLines, AnyBytesMakeOneLineWithinPipeBuf) {
  std::string everyByte;
  for (int repeat = 0; repeat < 40; ++repeat) {
    for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
  }
  ConnectionSummary summary;
  // No group of this address is zero, so nothing is shortened to "::", and the port has five
  // digits: the fields around the client's text are long as well.
  summary.peer = Peer("2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", 65535);
  summary.requestLine = everyByte;
  for (const LogFormat format : {LogFormat::Text, LogFormat::Json}) {
    for (const std::string& line : {ConnectionLine(format, kTime, summary),
                                    LoginFailedLine(format, kTime, summary.peer, everyByte)}) {
      // PIPE_BUF is 4096 on Linux. A write to a pipe of at most that size is not interleaved with
      // those of other writers, so a longer line could end up mixed with another.
      EXPECT_LE(line.size(), 4096U);
      // The first newline found has to be the last character. The input holds newlines, carriage
      // returns and NULs, so one left unescaped fails here or in the two checks below.
      EXPECT_EQ(line.find('\n'), line.size() - 1);
      EXPECT_EQ(line.find('\r'), std::string::npos);
      EXPECT_EQ(line.find('\0'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace zv
