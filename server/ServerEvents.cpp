#include "server/ServerEvents.h"

#include <cerrno>

namespace zv {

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
