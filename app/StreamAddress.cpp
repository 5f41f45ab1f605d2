#include "app/StreamAddress.h"

#include <cerrno>

#include "app/FormLayout.h"
#include "core/Error.h"

namespace zv {
namespace {

std::string UrlHost(const IpAddress& address) {
  if (address.GetFamily() == IpAddress::Family::V4) {
    return address.IsAny() ? "127.0.0.1" : address.ToString();
  }
  std::string host = "[";
  host += address.IsAny() ? std::string("::1") : address.ToString();
  host += ']';
  return host;
}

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

// The window's first label and its link, on one line.
std::string AddressLine(const IpAddress& address, std::uint16_t port) {
  const FormTexts texts = FormTextsFor(address, port);
  return texts.label1 + ": " + texts.label2;
}

std::string CannotServeLine(std::string_view programName, const IpAddress& address,
                            std::uint16_t port, int error) {
  return std::string(programName) + ": cannot serve on address " + address.ToString() + ", port " +
         std::to_string(port) + ": " + SysStatus{error}.Message() + "; " + Advice(error);
}

}  // namespace zv
