// What the listener and each of its stream workers are told by the command line. Set before the
// listener starts and never changed after, so that every thread may read its own copy freely.
#pragma once

#include <memory>
#include <optional>

#include "http/HttpFeatures.h"
#include "net/PeerWatch.h"
#include "server/ServerEvents.h"

namespace zv {

struct StreamOptions {
  // At most this many frames per second to each connection; nothing: as fast as it reads.
  std::optional<double> framesPerSecond;
  // When a connection whose peer has fallen silent is given up.
  PeerTimeouts peer;
  // What the connections answer beyond the stream; nothing by default.
  HttpFeatures http;
  // Who is told of each connection; never null (by default, no one).
  std::shared_ptr<ServerEvents> events = std::make_shared<ServerEvents>();
};

}  // namespace zv
