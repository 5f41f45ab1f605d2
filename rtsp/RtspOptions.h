// What the command line tells an RTSP server: the card's format and label, the pace of each
// session and how long a silent session is kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "auth/LoginGuard.h"
#include "core/Constants.h"
#include "core/TickCount.h"
#include "encoder/FrameFormat.h"
#include "fault/FaultPlan.h"
#include "server/ConnectionCounter.h"
#include "server/ServerEvents.h"

namespace zv {

struct RtspOptions {
  FrameFormat format;
  // The camera's label, already made from the pattern; empty: none.
  std::string label;
  // RTP needs a clock rate, so a session is always paced: by --fps, or at the default rate.
  double framesPerSecond = kRtspFramesPerSecond;
  // A session that shows no sign of life (no RTCP, no request) for this long is freed.
  std::chrono::seconds sessionTimeout = kRtspSessionTimeout;
  // The clock the card shows, read when each frame is drawn: the system's tick count. Tests fix
  // it, to compare the frames with the encoder's for the same inputs.
  std::function<std::uint32_t()> tickMs = GetTickCount;
  // The faults the sessions commit (--fault), those that act on frames; none when null.
  std::shared_ptr<const FaultPlan> faults;
  // The camera's number (from 1), from which, with each session's order, its faults' random
  // choices follow.
  std::uint64_t camera = 1;
  // The password check of --auth-file, shared with the HTTP stream so that a network's failed
  // logins count on both; none when null.
  std::shared_ptr<LoginGuard> logins;
  // Who hears of the server's events (sessions, refusals, refused logins); nobody when null.
  std::shared_ptr<ServerEvents> events;
  // The camera's count of connections, in which each session takes a place from its first SETUP
  // to its end, within the camera's limits; none counted when null.
  std::shared_ptr<ConnectionCounter> connections;
};

}  // namespace zv
