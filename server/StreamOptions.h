// What the listener and each of its stream workers are told by the command line. Set before the
// listener starts and never changed after, so that every thread may read its own copy freely.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "encoder/FrameFormat.h"
#include "fault/FaultPlan.h"
#include "http/HttpFeatures.h"
#include "net/PeerWatch.h"
#include "server/CameraConnections.h"
#include "server/ClientLimits.h"
#include "server/ServerEvents.h"
#include "server/ServerNotices.h"

namespace zv {

// Who tells of refused clients: the listener's own throttled line, or the log, which the events
// write when there is one (a second line for the same refusals would say nothing new).
enum class RefusalReport { Notice, EventsLog };

struct StreamOptions {
  // The frames' size and JPEG quality; by default the card's 640 x 400 at quality 90.
  FrameFormat format;
  // One more line of text the card shows, this camera's own, already made from the label's
  // pattern (its number and port put in); empty: the card as it always was.
  std::string label;
  // At most this many frames per second to each connection; nothing: as fast as it reads.
  std::optional<double> framesPerSecond;
  // When a connection whose peer has fallen silent is given up.
  PeerTimeouts peer;
  // What the connections answer beyond the stream; nothing by default.
  HttpFeatures http;
  // Who is told of each connection; never null (by default, no one).
  std::shared_ptr<ServerEvents> events = std::make_shared<ServerEvents>();
  // How many connections are served at once; by default, no limit.
  ClientLimits limits;
  // Where the listener writes its few lines for whoever runs the program (running out of
  // descriptors or threads, clients refused), each without the program's name or a line end.
  // By default a line on standard error, after "zembroview: ".
  std::function<void(const std::string&)> notice = WriteNoticeLine;
  RefusalReport refusalReport = RefusalReport::Notice;
  // The faults the connections commit (--fault); none when null.
  std::shared_ptr<const FaultPlan> faults;
  // Under a reboot fault, the camera's connections, which its listener made and resets when it
  // goes down; null otherwise.
  std::shared_ptr<CameraConnections> connections;
};

}  // namespace zv
