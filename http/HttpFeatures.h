// The HTTP options a connection may be served with. With none of them the worker never reads the
// request and streams at once; with any of them it reads the request head first and answers
// according to it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/Constants.h"

namespace zv {

class LoginGuard;

enum class PartStamps { Off, On };

struct HttpFeatures {
  // The path that gets one JPEG instead of the stream (e.g. "/snapshot.jpg"); empty: none.
  std::string snapshotPath;
  // Whose credentials are accepted, and the bounds on checking them; nothing: every request
  // is. Shared by every connection, as its back-off and its bound count them all.
  std::shared_ptr<LoginGuard> logins;
  // The origin other sites' pages may read the responses from ("*" for any); empty: none.
  std::string corsOrigin;
  // Whether each part head carries the frame's time and number.
  PartStamps stamps = PartStamps::Off;
  // How long a client has to send its request head, from the connection's start.
  std::chrono::milliseconds requestTimeLimit = kRequestTimeLimit;

  [[nodiscard]] bool ReadsRequest() const {
    return !snapshotPath.empty() || logins != nullptr || !corsOrigin.empty() ||
           stamps == PartStamps::On;
  }
};

}  // namespace zv
