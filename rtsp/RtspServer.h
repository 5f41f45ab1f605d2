// The card over RTSP: GStreamer's RTSP server on one address and port, the card mounted at "/"
// with a media factory that is not shared, so that each session gets its own pipeline and its
// own card (RtspCardFeed), sent as RTP/JPEG (RFC 2435) over UDP or interleaved in the RTSP
// connection. The server's sockets and clients run on a GMainLoopThread; the sessions' frames
// are made on their pipelines' own streaming threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <gst/rtsp-server/rtsp-server.h>

#include "core/Error.h"
#include "net/IpAddress.h"
#include "rtsp/GLibHandles.h"
#include "rtsp/GMainLoopThread.h"
#include "rtsp/RtspOptions.h"

namespace zv {

class RtspServer {
 public:
  // Listens on `address` and `port` (0: the system chooses) and serves from then on, or says why
  // it cannot. `loop` must outlive the server.
  static Result<std::unique_ptr<RtspServer>> Listen(GMainLoopThread& loop, const IpAddress& address,
                                                    std::uint16_t port, const RtspOptions& options);

  // Stops listening and ends every client and session.
  ~RtspServer();
  RtspServer(const RtspServer&) = delete;
  RtspServer& operator=(const RtspServer&) = delete;

  // The port it listens on.
  [[nodiscard]] std::uint16_t Port() const { return port_; }

  // The sessions it holds now, whatever their transport.
  [[nodiscard]] std::size_t SessionCount() const;

 private:
  explicit RtspServer(GMainLoopThread& loop);

  GMainLoopThread& loop_;
  GObjectHandle<GstRTSPServer> server_;
  GObjectHandle<GstRTSPSessionPool> sessions_;
  // The listening socket's source and the timer that frees expired sessions, both on the loop.
  AttachedSource listening_;
  AttachedSource sessionCheck_;
  std::uint16_t port_ = 0;
};

}  // namespace zv
