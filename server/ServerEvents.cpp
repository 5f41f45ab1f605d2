#include "server/ServerEvents.h"

#include <cerrno>

namespace zv {

std::string RequestLineOf(const RequestHead& head) {
  return head.method + " " + head.target + " HTTP/" + std::to_string(head.versionMajor) + "." +
         std::to_string(head.versionMinor);
}

ConnectionEnd ConnectionEndOf(int error) {
  switch (error) {
    case 0:
    case EPIPE:
      return ConnectionEnd::Closed;
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
#if defined(EHOSTDOWN)
    case EHOSTDOWN:
#endif
      return ConnectionEnd::Vanished;
    default:
      return ConnectionEnd::Reset;
  }
}

}  // namespace zv
