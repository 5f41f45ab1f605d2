// The line the program prints on standard output once it listens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zv::test {

// The line for `port`, without its newline.
std::string AddressLine(std::uint16_t port);

// The port of an address line; nothing if `line` is not one, or names two different ports.
std::optional<std::uint16_t> PortOfAddressLine(const std::string& line);

}  // namespace zv::test
