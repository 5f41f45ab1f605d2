// The password check of the RTSP server under --auth-file: an authentication object for
// GStreamer's RTSP server that checks each request's Basic credentials with the program's own
// LoginGuard (the hashed password file, the bound on hashes at once and the back-off of networks
// that failed), since the library's own Basic table wants passwords in clear. A request without
// right credentials is answered 401 with the realm, one whose check cannot be made now 503 with
// Retry-After, as the HTTP stream answers them; a refused login is told to the server's events.
#pragma once

#include <memory>

#include <gst/rtsp-server/rtsp-server.h>

#include "auth/LoginGuard.h"
#include "rtsp/GLibHandles.h"
#include "server/ServerEvents.h"

namespace zv {

// The authentication object to give the RTSP server. A client's connection that has been
// accepted is not checked again for the same credentials against the same password file, so
// that its later requests (SETUP, PLAY, the keep-alives) cost no hash each.
GObjectHandle<GstRTSPAuth> MakeRtspLogin(std::shared_ptr<LoginGuard> logins,
                                         std::shared_ptr<ServerEvents> events);

}  // namespace zv
