/*
 * Builds the window's texts from an address and its ports, taking the URLs from
 * app/StreamAddress.h; the link and the RTSP row name the first port only.
 */
#include "app/FormLayout.h"

#include "app/StreamAddress.h"

namespace zv {

FormTexts FormTextsFor(const IpAddress& address, std::uint16_t port) {
  const std::string number = std::to_string(port);
  return {"Zembroview " + number, "Zembroview IP sur le port " + number, StreamUrl(address, port)};
}

FormTexts FormTextsFor(const IpAddress& address, std::span<const std::uint16_t> ports) {
  // `ports` must not be empty, since front() and back() need an element. Ports 8082, 8083, 8084
  // show as 8082–8084.
  if (ports.size() == 1) return FormTextsFor(address, ports.front());
  const std::string first = std::to_string(ports.front());
  const std::string last = std::to_string(ports.back());
  return {"Zembroview " + first + "–" + last, "Zembroview IP sur les ports " + first + " à " + last,
          StreamUrl(address, ports.front())};
}

std::string RtspRowText(const IpAddress& address, std::span<const std::uint16_t> rtspPorts) {
  return "RTSP : " + RtspUrl(address, rtspPorts.front());
}

}  // namespace zv
