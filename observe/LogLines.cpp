/*
 * Builds a log line as an ordered list of fields and joins them in one place. Head makes the
 * fields common to the three kinds of line, the function for each kind appends its own, and Line
 * adds separators, braces and the newline. Line copies values as they are, so escaping has to
 * happen earlier: Quoted is for text from outside, Word for words that need no escaping, and
 * numbers go in bare. No state is kept between calls, and the time is passed in by the caller.
 */
#include "observe/LogLines.h"

#include <cstdio>
#include <vector>

#include "observe/LogEscape.h"

namespace zv {
namespace {

// One field of a line: its key and its value, already written as the format wants it.
struct Field {
  // A view and not a copy: the keys used here are string literals, which outlive any field.
  std::string_view key;
  std::string value;
};

// A quoted (or JSON string) value.
std::string Quoted(LogFormat format, std::string_view bytes) {
  return format == LogFormat::Json ? JsonString(bytes) : TextValue(bytes);
}

// A word of the program's own: bare in the text format, a string in JSON.
std::string Word(LogFormat format, std::string_view word) {
  // Nothing is escaped in either format, so a word given here must hold no space, quote, backslash
  // or control character.
  if (format == LogFormat::Text) return std::string(word);
  std::string quoted;
  quoted += '"';
  quoted += word;
  quoted += '"';
  return quoted;
}

// Fields keep the order they were added in. Two fields a and b with values 1 and 2 become a=1 b=2
// in the text format and {"a":1,"b":2} in JSON. The separator goes before every field but the
// first, so none is left over at the end.
std::string Line(LogFormat format, const std::vector<Field>& fields) {
  std::string line = format == LogFormat::Json ? "{" : "";
  bool first = true;
  for (const Field& field : fields) {
    if (!first) line += format == LogFormat::Json ? "," : " ";
    first = false;
    if (format == LogFormat::Json) {
      line += '"';
      line += field.key;
      line += "\":";
    } else {
      line += field.key;
      line += '=';
    }
    line += field.value;
  }
  return line + (format == LogFormat::Json ? "}\n" : "\n");
}

// The fields every line begins with. The camera comes right after the event, so that a reader
// sees whose event it is before the peer's own address and port.
std::vector<Field> Head(LogFormat format, std::chrono::system_clock::time_point time,
                        std::string_view event, const Endpoint& peer,
                        const std::optional<CameraTag>& camera) {
  std::vector<Field> fields = {{"time", Word(format, UtcTimestamp(time))},
                               {"event", Word(format, event)}};
  if (camera) {
    // Numbers skip Word and Quoted, so that in JSON they are numbers and not strings.
    fields.push_back({"camera", std::to_string(camera->number)});
    fields.push_back({"camera_port", std::to_string(camera->port)});
  }
  fields.push_back({"peer", Quoted(format, peer.address.ToString())});
  fields.push_back({"port", std::to_string(peer.port)});
  return fields;
}

// There is no default label, so a compiler can warn when a new answer lacks a case; None and any
// unlisted value fall through to the last return. EndName and RefusalName are built the same way.
std::string_view AnswerName(ConnectionAnswer answer) {
  switch (answer) {
    case ConnectionAnswer::Stream:
      return "stream";
    case ConnectionAnswer::Snapshot:
      return "snapshot";
    case ConnectionAnswer::Status:
      return "status";
    case ConnectionAnswer::None:
      break;
  }
  return "none";
}

}  // namespace

std::string UtcTimestamp(std::chrono::system_clock::time_point time) {
  // floor rounds towards the past even before 1970, where a plain cast would round towards zero.
  // The time of day left after subtracting the day is therefore never negative.
  const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(time);
  const auto day = std::chrono::floor<std::chrono::days>(milliseconds);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{milliseconds - day};
  // A four-digit year gives 24 characters and the terminator; snprintf would cut anything longer
  // than the buffer.
  char text[32];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return text;
}

std::string RequestLineForLog(std::string_view requestLine) {
  // The target is the second word; only an absolute URL ("scheme://authority/...") can carry
  // user information, before the first '@' of its authority.
  const std::size_t targetStart = requestLine.find(' ');
  // Each early return hands back the line unchanged, because a part needed for a password is
  // absent: here the target, further down the scheme, the '@' or the colon.
  if (targetStart == std::string_view::npos) return std::string(requestLine);
  const std::size_t targetEnd = requestLine.find(' ', targetStart + 1);
  const std::string_view target = requestLine.substr(
      targetStart + 1,
      targetEnd == std::string_view::npos ? std::string_view::npos : targetEnd - targetStart - 1);
  const std::size_t scheme = target.find("://");
  if (scheme == std::string_view::npos) return std::string(requestLine);
  const std::size_t authorityStart = scheme + 3;
  const std::size_t authorityEnd = target.find_first_of("/?#", authorityStart);
  const std::string_view authority = target.substr(
      authorityStart, authorityEnd == std::string_view::npos ? std::string_view::npos
                                                             : authorityEnd - authorityStart);
  // The last '@' is the one used, so a password that holds an '@' itself goes as a whole:
  // u:p@q@host becomes u@host.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(requestLine);
  const std::string_view userInfo = authority.substr(0, at);
  // The first colon ends the user's name; later ones belong to the password and go with it.
  const std::size_t colon = userInfo.find(':');
  if (colon == std::string_view::npos) return std::string(requestLine);
  // Everything up to the user's name, then the rest from the '@' on.
  const std::size_t passwordStart = targetStart + 1 + authorityStart + colon;
  const std::size_t passwordEnd = targetStart + 1 + authorityStart + at;
  return std::string(requestLine.substr(0, passwordStart)) +
         std::string(requestLine.substr(passwordEnd));
}

std::string_view EndName(ConnectionEnd end) {
  switch (end) {
    case ConnectionEnd::Reset:
      return "reset";
    case ConnectionEnd::Vanished:
      return "vanished";
    case ConnectionEnd::Refused:
      return "refused";
    case ConnectionEnd::Closed:
      break;
  }
  return "closed";
}

std::string_view RefusalName(Refusal reason) {
  switch (reason) {
    case Refusal::MaxClientsPerAddress:
      return "max_clients_per_address";
    case Refusal::MaxClients:
      break;
  }
  return "max_clients";
}

// All transports return inside the switch; the last line only serves a value outside the enum.
std::string_view TransportName(Transport transport) {
  switch (transport) {
    case Transport::Http:
      return "http";
    case Transport::RtspUdp:
      return "udp";
    case Transport::RtspTcp:
      return "tcp";
  }
  return "http";
}

// The transport decides the event's name and its middle fields: request, answer and status for
// HTTP, the transport for RTSP. The counts, the duration and the end are added the same way for
// both.
std::string ConnectionLine(LogFormat format, std::chrono::system_clock::time_point time,
                           const ConnectionSummary& summary, std::optional<CameraTag> camera) {
  std::vector<Field> fields;
  if (summary.transport == Transport::Http) {
    fields = Head(format, time, "connection", summary.peer, camera);
    // The order matters: the password is removed before the cut, since a cut first could drop the
    // '@' that marks it and leave part of the password in the line. Quoting comes last, so the
    // closing quote is never cut off.
    fields.push_back(
        {"request", Quoted(format, ClientText(RequestLineForLog(summary.requestLine)))});
    fields.push_back({"answer", Word(format, AnswerName(summary.answer))});
    if (summary.status) {
      fields.push_back({"status", std::to_string(*summary.status)});
    } else if (format == LogFormat::Json) {
      // JSON keeps the key with a null, so a program finds it in each HTTP connection's object;
      // the text format leaves the field out.
      fields.push_back({"status", "null"});
    }
  } else {
    // An RTSP session: its peer is its RTSP connection's, and its frames went as RTP.
    fields = Head(format, time, "rtsp_session", summary.peer, camera);
    fields.push_back({"transport", Word(format, TransportName(summary.transport))});
  }
  fields.push_back({"frames", std::to_string(summary.frames)});
  fields.push_back({"bytes", std::to_string(summary.bytes)});
  const double seconds = std::chrono::duration<double>(summary.duration).count();
  char secondsText[32];
  // Three decimals, so 1500 ms is written as 1.500.
  std::snprintf(secondsText, sizeof secondsText, "%.3f", seconds);
  fields.push_back({"seconds", secondsText});
  fields.push_back({"end", Word(format, EndName(summary.end))});
  // Only under --fault, so that the lines of a run without it stay as they were.
  if (!summary.faults.empty()) fields.push_back({"faults", Word(format, summary.faults)});
  return Line(format, fields);
}

std::string LoginFailedLine(LogFormat format, std::chrono::system_clock::time_point time,
                            const Endpoint& peer, std::string_view user,
                            std::optional<CameraTag> camera) {
  std::vector<Field> fields = Head(format, time, "login_failed", peer, camera);
  // The name comes from the client, so it is cut and then quoted like the request line.
  fields.push_back({"user", Quoted(format, ClientText(user))});
  return Line(format, fields);
}

std::string RefusalLine(LogFormat format, std::chrono::system_clock::time_point time,
                        const Endpoint& peer, Refusal reason, std::int64_t suppressed,
                        std::optional<CameraTag> camera) {
  std::vector<Field> fields = Head(format, time, "refused", peer, camera);
  fields.push_back({"reason", Word(format, RefusalName(reason))});
  // Written even when it is 0, so that a reader need not tell a missing count from none.
  fields.push_back({"suppressed", std::to_string(suppressed)});
  return Line(format, fields);
}

}  // namespace zv
