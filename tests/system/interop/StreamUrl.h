// The address a client opens to get the stream of a server running in this process.
#pragma once

#include <string>

#include "tests/support/Loopback.h"

namespace zv::test {

inline std::string StreamUrl(const RunningServer& server) {
  return "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
}

}  // namespace zv::test
