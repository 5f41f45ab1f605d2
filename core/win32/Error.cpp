#include "core/Error.h"

#include <cerrno>
#include <cstring>

namespace zv {

namespace {

// The C runtime on Windows knows the classic errno values only; the network ones, which the
// Windows code gets from Winsock's errors, are named here as Linux names them, so that reports
// read alike on both systems.
const char* NetworkErrorText(int error) {
  struct Text {
    int error;
    const char* text;
  };
  static constexpr Text kTexts[] = {
      {EADDRINUSE, "Address already in use"},
      {EADDRNOTAVAIL, "Cannot assign requested address"},
      {EAFNOSUPPORT, "Address family not supported by protocol"},
      {ECONNABORTED, "Software caused connection abort"},
      {ECONNREFUSED, "Connection refused"},
      {ECONNRESET, "Connection reset by peer"},
      {EHOSTUNREACH, "No route to host"},
      {ENETDOWN, "Network is down"},
      {ENETRESET, "Network dropped connection on reset"},
      {ENETUNREACH, "Network is unreachable"},
      {ENOBUFS, "No buffer space available"},
      {ENOTCONN, "Transport endpoint is not connected"},
      {ENOTSOCK, "Socket operation on non-socket"},
      {EOPNOTSUPP, "Operation not supported"},
      {ETIMEDOUT, "Connection timed out"},
      {EWOULDBLOCK, "Resource temporarily unavailable"},
  };
  for (const Text& entry : kTexts) {
    if (entry.error == error) return entry.text;
  }
  return nullptr;
}

}  // namespace

std::string SysStatus::Message() const {
  if (const char* text = NetworkErrorText(error)) return text;
  char buffer[256] = {};
  if (::strerror_s(buffer, sizeof buffer, error) != 0)
    return "Unknown error " + std::to_string(error);
  return buffer;
}

}  // namespace zv
