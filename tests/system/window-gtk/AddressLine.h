// The line the program prints on standard output once it listens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zv::test {

// The line for `port` on every IPv4 address (no --listen), without its newline.
std::string AddressLine(std::uint16_t port);

// The port of an address line for every IPv4 address; nothing if `line` is not one, or names
// two different ports.
std::optional<std::uint16_t> PortOfAddressLine(const std::string& line);

// The stream's URL that an address line names, whatever its address: what follows
// "Zembroview IP sur le port N: ", if the URL ends with the same ":N". Nothing otherwise.
std::optional<std::string> UrlOfAddressLine(const std::string& line);

}  // namespace zv::test
