// What the program tells about where it serves: the stream's URL, the line on standard output
// once it listens, and the line that explains a failed start without a display.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "net/IpAddress.h"
#include "server/CameraSet.h"

namespace zv {

// The URL a client on this machine opens for a listener on `address` and `port`: a listener on
// every address of a family is reached at its loopback address (127.0.0.1 or ::1), any other at
// its own; IPv6 addresses go in brackets.
std::string StreamUrl(const IpAddress& address, std::uint16_t port);

// The URL of the card over RTSP on `address` and `port`, reached as StreamUrl says:
// "rtsp://127.0.0.1:8554/".
std::string RtspUrl(const IpAddress& address, std::uint16_t port);

// "RTSP: " and every camera's RTSP URL, separated by spaces, without the newline.
std::string RtspAddressLine(const IpAddress& address, std::span<const std::uint16_t> ports);

// "Zembroview IP sur le port 8082: http://127.0.0.1:8082", without the newline.
std::string AddressLine(const IpAddress& address, std::uint16_t port);

// For several cameras: "Zembroview IP sur les ports 8082 à 8084: " and every camera's URL,
// separated by spaces. One port gives the line above.
std::string AddressLine(const IpAddress& address, std::span<const std::uint16_t> ports);

// Cameras that could not start, as one text: runs of cameras in a row that failed at the same
// step for the same reason are named together, "bind error: cameras 3 to 5 (ports 8084 to
// 8086): Address already in use".
std::string CameraFailuresText(std::span<const CameraFailure> failures);

// The same for a start without a display, prefixed with the program's name, with the address
// and what to try instead; without the newline.
std::string CamerasCannotServeLine(std::string_view programName, const IpAddress& address,
                                   std::span<const CameraFailure> failures);

// Why the listener could not serve on `address` and `port`, with the system's reason for
// `error`, and what to try instead; prefixed with the program's name, without the newline.
std::string CannotServeLine(std::string_view programName, const IpAddress& address,
                            std::uint16_t port, int error);

// Why the RTSP server could not serve on `address` and `port` (`problem`, GStreamer's reason),
// and what to try instead; prefixed with the program's name, without the newline.
std::string RtspCannotServeLine(std::string_view programName, const IpAddress& address,
                                std::uint16_t port, std::string_view problem);

}  // namespace zv
