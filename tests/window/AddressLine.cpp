/*
 * Builds the address line for a port and reads the port back from such a line, checking the result
 * by building the line again.
 */
#include "tests/window/AddressLine.h"

#include <charconv>
#include <string_view>

namespace zv::test {

namespace {

constexpr std::string_view kPortPrefix = "Zembroview IP sur le port ";

}  // namespace

std::string AddressLine(std::uint16_t port) {
  const std::string number = std::to_string(port);
  return std::string(kPortPrefix) + number + ": http://127.0.0.1:" + number;
}

std::optional<std::uint16_t> PortOfAddressLine(const std::string& line) {
  if (!line.starts_with(kPortPrefix)) return std::nullopt;
  const char* begin = line.data() + kPortPrefix.size();
  const char* end = line.data() + line.size();
  std::uint16_t port = 0;
  // Stops at the first character that is no digit, and fails above 65535. Leading zeros pass here:
  // 08080 gives 8080, and only the comparison below rejects it.
  const auto [next, error] = std::from_chars(begin, end, port);
  if (error != std::errc() || next == begin) return std::nullopt;
  // The whole line must be the one printed for that port.
  if (line != AddressLine(port)) return std::nullopt;
  return port;
}

}  // namespace zv::test
