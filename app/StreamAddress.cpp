/*
 * Turns addresses, ports and start failures into URLs and one-line messages, returned as strings
 * for the caller to show. Both kinds of URL get their host from UrlHost, and the address lines
 * take their wording from FormTextsFor, so the console and the window agree. The failure lines for
 * the stream join the system's message for an error number with the matching text from Advice.
 */
#include "app/StreamAddress.h"

#include <cerrno>

#include "app/FormLayout.h"
#include "core/Error.h"

namespace zv {
namespace {

// The wildcard address is one to listen on, not one to open, so the loopback address of the same
// family stands in for it. The brackets keep the colons of an IPv6 address apart from the one
// before the port: `::` with port 8082 gives `[::1]:8082`.
std::string UrlHost(const IpAddress& address) {
  if (address.GetFamily() == IpAddress::Family::V4) {
    return address.IsAny() ? "127.0.0.1" : address.ToString();
  }
  std::string host = "[";
  host += address.IsAny() ? std::string("::1") : address.ToString();
  host += ']';
  return host;
}

// Maps an errno value to the option most likely to help; any value not listed, 0 included, gets
// the general advice.
std::string Advice(int error) {
  switch (error) {
    case EADDRINUSE:
      return "another program listens there; choose another port with --port (--port 0 lets "
             "the system choose one)";
    case EACCES:
      return "ports below 1024 need privileges; choose a port from 1024 up with --port";
    case EADDRNOTAVAIL:
      return "the address is not one of this machine's; choose another with --listen";
    case EAFNOSUPPORT:
      return "this system does not offer that address family; choose an IPv4 address with "
             "--listen";
    default:
      return "choose another port with --port, or another address with --listen";
  }
}

}  // namespace

std::string StreamUrl(const IpAddress& address, std::uint16_t port) {
  return "http://" + UrlHost(address) + ":" + std::to_string(port);
}

std::string RtspUrl(const IpAddress& address, std::uint16_t port) {
  return "rtsp://" + UrlHost(address) + ":" + std::to_string(port) + "/";
}

std::string RtspAddressLine(const IpAddress& address, std::span<const std::uint16_t> ports) {
  std::string line = "RTSP:";
  for (const std::uint16_t port : ports) {
    line += ' ';
    line += RtspUrl(address, port);
  }
  return line;
}

// The window's first label and its link, on one line.
std::string AddressLine(const IpAddress& address, std::uint16_t port) {
  const FormTexts texts = FormTextsFor(address, port);
  return texts.label1 + ": " + texts.label2;
}

// Unlike the window's link, this names the URL of every port, not just the first. `ports` must
// hold at least one.
std::string AddressLine(const IpAddress& address, std::span<const std::uint16_t> ports) {
  if (ports.size() == 1) return AddressLine(address, ports.front());
  std::string line = FormTextsFor(address, ports).label1 + ":";
  for (const std::uint16_t port : ports) {
    line += ' ';
    line += StreamUrl(address, port);
  }
  return line;
}

std::string CameraFailuresText(std::span<const CameraFailure> failures) {
  std::string text;
  std::size_t i = 0;
  while (i < failures.size()) {
    // The run of cameras in a row, on ports in a row, that failed alike.
    std::size_t end = i + 1;
    // A run grows while camera numbers rise by one and the step and error match its first failure.
    // Ports must rise by one too, unless the run began at port 0, where all must be 0. Cameras 1,
    // 2 and 4 on ports 8082, 8083 and 8085, failing alike, give two runs: 1 to 2, then 4 alone, as
    // its number skips 3.
    while (end < failures.size() && failures[end].number == failures[end - 1].number + 1 &&
           failures[end].port == failures[end - 1].port + (failures[i].port == 0 ? 0 : 1) &&
           failures[end].failure.report == failures[i].failure.report &&
           failures[end].failure.error == failures[i].failure.error) {
      ++end;
    }
    const CameraFailure& first = failures[i];
    const CameraFailure& last = failures[end - 1];
    if (!text.empty()) text += "; ";
    text += first.failure.report + ": ";
    if (end - i == 1) {
      text +=
          "camera " + std::to_string(first.number) + " (port " + std::to_string(first.port) + ")";
    } else {
      text += "cameras " + std::to_string(first.number) + " to " + std::to_string(last.number);
      text += first.port == 0 ? std::string(" (port 0)")
                              : " (ports " + std::to_string(first.port) + " to " +
                                    std::to_string(last.port) + ")";
    }
    text += ": " + SysStatus{first.failure.error}.Message();
    // `end` is at least `i + 1`, so each pass moves on and no failure is named twice.
    i = end;
  }
  return text;
}

std::string CamerasCannotServeLine(std::string_view programName, const IpAddress& address,
                                   std::span<const CameraFailure> failures) {
  // The advice follows the first failure alone, even when later runs failed for other reasons; an
  // empty list counts as error 0 and gets the general advice.
  const int error = failures.empty() ? 0 : failures.front().failure.error;
  return std::string(programName) + ": cannot serve on address " + address.ToString() + ": " +
         CameraFailuresText(failures) + "; " + Advice(error);
}

std::string CannotServeLine(std::string_view programName, const IpAddress& address,
                            std::uint16_t port, int error) {
  return std::string(programName) + ": cannot serve on address " + address.ToString() + ", port " +
         std::to_string(port) + ": " + SysStatus{error}.Message() + "; " + Advice(error);
}

// The reason arrives as text rather than an error number, so Advice cannot choose here and the
// hint is fixed, naming the RTSP option instead of --port.
std::string RtspCannotServeLine(std::string_view programName, const IpAddress& address,
                                std::uint16_t port, std::string_view problem) {
  return std::string(programName) + ": cannot serve RTSP on address " + address.ToString() +
         ", port " + std::to_string(port) + ": " + std::string(problem) +
         "; choose another port with --rtsp-port (--rtsp-port 0 lets the system choose one)";
}

}  // namespace zv
