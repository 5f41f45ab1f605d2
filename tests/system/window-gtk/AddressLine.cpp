/*
 * Builds and parses the address line, so that the text exists in one place for both directions.
 * Both parsers start from LeadingPort, which reads the number after the prefix; one then compares
 * the whole line with a rebuilt one, the other accepts any host and checks only the URL's ending.
 */
#include "tests/system/window-gtk/AddressLine.h"

#include <charconv>
#include <string_view>

namespace zv::test {

namespace {

constexpr std::string_view kPortPrefix = "Zembroview IP sur le port ";

// The port a line names after its prefix, and where the number ends.
std::optional<std::uint16_t> LeadingPort(const std::string& line, std::size_t& end) {
  if (!line.starts_with(kPortPrefix)) return std::nullopt;
  const char* begin = line.data() + kPortPrefix.size();
  std::uint16_t port = 0;
  const auto [next, error] = std::from_chars(begin, line.data() + line.size(), port);
  // from_chars takes no sign or space and reports overflow, so 65536 gives nothing.
  if (error != std::errc() || next == begin) return std::nullopt;
  end = static_cast<std::size_t>(next - line.data());
  return port;
}

}  // namespace

std::string AddressLine(std::uint16_t port) {
  const std::string number = std::to_string(port);
  return std::string(kPortPrefix) + number + ": http://127.0.0.1:" + number;
}

std::optional<std::uint16_t> PortOfAddressLine(const std::string& line) {
  std::size_t end = 0;
  // Rebuilding also rejects odd spellings: "080" parses as 80 but prints as "80".
  const std::optional<std::uint16_t> port = LeadingPort(line, end);
  // The whole line must be the one printed for that port.
  if (!port || line != AddressLine(*port)) return std::nullopt;
  return port;
}

std::optional<std::string> UrlOfAddressLine(const std::string& line) {
  std::size_t end = 0;
  const std::optional<std::uint16_t> port = LeadingPort(line, end);
  constexpr std::string_view kUrlStart = ": http://";
  if (!port || line.compare(end, kUrlStart.size(), kUrlStart) != 0) return std::nullopt;
  // `end` is at the colon, so +2 skips ": ".
  std::string url = line.substr(end + 2);
  // The colon keeps port 80 from matching a URL ending in 8080.
  std::string portSuffix = ":";
  portSuffix += std::to_string(*port);
  if (!url.ends_with(portSuffix)) return std::nullopt;
  return url;
}

}  // namespace zv::test
