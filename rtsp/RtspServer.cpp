#include "rtsp/RtspServer.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "rtsp/RtpJpegSize.h"
#include "rtsp/RtspCardFeed.h"
#include "rtsp/RtspLogin.h"
#include "rtsp/RtspPaths.h"

namespace zv {
namespace {

void InitGStreamerOnce() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// The pipeline of one session: the card's JPEG files, paced and stamped by the feed, cut into
// RTP/JPEG packets.
std::string LaunchLine(const RtspOptions& options) {
  // The caps' frame rate is a fraction: the rate in thousandths covers --fps's 0.001 steps.
  const long long rateMilli = std::llround(options.framesPerSecond * 1000.0);
  return "( appsrc name=src is-live=true format=time caps=image/jpeg,width=" +
         std::to_string(options.format.size.widthPx) +
         ",height=" + std::to_string(options.format.size.heightPx) +
         ",framerate=" + std::to_string(rateMilli) + "/1000 ! rtpjpegpay name=pay0 pt=26 )";
}

// What the factory keeps for the media it makes: the server's settings, and how many sessions'
// media it has made, which numbers their faults' random sequences.
struct FactorySettings {
  explicit FactorySettings(const RtspOptions& settings) : options(settings) {}
  const RtspOptions options;
  std::atomic<std::uint64_t> mediaMade{0};
};

// Each new media (one per session: the factory shares none) gets its own feed, with the
// server's settings and its share of the faults.
void ConfigureMedia(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data) {
  auto* settings = static_cast<FactorySettings*>(data);
  const std::uint64_t order = ++settings->mediaMade;
  const RtspOptions& options = settings->options;
  GstElement* element = gst_rtsp_media_get_element(media);
  GstElement* source = gst_bin_get_by_name_recurse_up(GST_BIN(element), "src");
  if (source != nullptr) {
    RtspCardFeed::Attach(GST_APP_SRC(source), options,
                         options.faults ? options.faults->ForRtspSession(options.camera, order)
                                        : ConnectionFaults());
    gst_object_unref(source);
  }
  gst_object_unref(element);
}

GstRTSPStatusCode CheckDescribe(GstRTSPClient*, GstRTSPContext* context, gpointer) {
  const char* path = context->uri != nullptr ? context->uri->abspath : nullptr;
  return path != nullptr && RtspDescribesCard(path) ? GST_RTSP_STS_OK : GST_RTSP_STS_NOT_FOUND;
}

GstRTSPStatusCode CheckSetup(GstRTSPClient*, GstRTSPContext* context, gpointer) {
  const char* path = context->uri != nullptr ? context->uri->abspath : nullptr;
  return path != nullptr && RtspSetsUpCard(path) ? GST_RTSP_STS_OK : GST_RTSP_STS_NOT_FOUND;
}

void SetSessionTimeout(GstRTSPClient*, GstRTSPSession* session, gpointer data) {
  gst_rtsp_session_set_timeout(session, GPOINTER_TO_UINT(data));
}

void ClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer data) {
  g_signal_connect(client, "pre-describe-request", G_CALLBACK(CheckDescribe), nullptr);
  g_signal_connect(client, "pre-setup-request", G_CALLBACK(CheckSetup), nullptr);
  g_signal_connect(client, "new-session", G_CALLBACK(SetSessionTimeout), data);
}

gboolean FreeExpiredSessions(gpointer data) {
  (void)gst_rtsp_session_pool_cleanup(static_cast<GstRTSPSessionPool*>(data));
  return G_SOURCE_CONTINUE;
}

GstRTSPFilterResult RemoveClient(GstRTSPServer*, GstRTSPClient*, gpointer) {
  return GST_RTSP_FILTER_REMOVE;
}

GstRTSPFilterResult RemoveSession(GstRTSPSessionPool*, GstRTSPSession*, gpointer) {
  return GST_RTSP_FILTER_REMOVE;
}

}  // namespace

RtspServer::RtspServer(GMainLoopThread& loop) : loop_(loop) {}

Result<std::unique_ptr<RtspServer>> RtspServer::Listen(GMainLoopThread& loop,
                                                       const IpAddress& address, std::uint16_t port,
                                                       const RtspOptions& options) {
  InitGStreamerOnce();
  std::unique_ptr<RtspServer> server(new RtspServer(loop));
  std::string problem;
  loop.Invoke([&] {
    server->server_ = GObjectHandle<GstRTSPServer>(gst_rtsp_server_new());
    GstRTSPServer* rtsp = server->server_.Get();
    gst_rtsp_server_set_address(rtsp, address.ToString().c_str());
    gst_rtsp_server_set_service(rtsp, std::to_string(port).c_str());

    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, LaunchLine(options).c_str());
    gst_rtsp_media_factory_set_shared(factory, FALSE);
    g_signal_connect_data(
        factory, "media-configure", G_CALLBACK(ConfigureMedia), new FactorySettings(options),
        [](gpointer data, GClosure*) { delete static_cast<FactorySettings*>(data); },
        GConnectFlags{});
    const GObjectHandle<GstRTSPMountPoints> mounts(gst_rtsp_server_get_mount_points(rtsp));
    // The mount points take the factory's reference.
    gst_rtsp_mount_points_add_factory(mounts.Get(), "/", factory);

    if (options.logins) {
      const GObjectHandle<GstRTSPAuth> login = MakeRtspLogin(options.logins, options.events);
      gst_rtsp_server_set_auth(rtsp, login.Get());
      // A password check may wait (the back-off, the turn at the hash), and a client's requests
      // are handled on its thread: each client gets one of its own, so that nobody else waits.
      const GObjectHandle<GstRTSPThreadPool> threads(gst_rtsp_server_get_thread_pool(rtsp));
      gst_rtsp_thread_pool_set_max_threads(threads.Get(), -1);
    }

    const auto timeoutS = static_cast<guint>(options.sessionTimeout.count());
    g_signal_connect(rtsp, "client-connected", G_CALLBACK(ClientConnected),
                     GUINT_TO_POINTER(timeoutS));

    GError* error = nullptr;
    server->listening_ = AttachedSource(gst_rtsp_server_create_source(rtsp, nullptr, &error));
    if (!server->listening_.Valid()) {
      const GErrorHandle owned(error);
      problem = owned.Valid() ? owned.Get()->message : "the RTSP server could not listen";
      return;
    }
    g_source_attach(server->listening_.Get(), loop.Context());
    server->port_ = static_cast<std::uint16_t>(gst_rtsp_server_get_bound_port(rtsp));

    // The library frees expired sessions only when asked to.
    server->sessions_ = GObjectHandle<GstRTSPSessionPool>(gst_rtsp_server_get_session_pool(rtsp));
    server->sessionCheck_ =
        AttachedSource(g_timeout_source_new(static_cast<guint>(kRtspSessionCheckInterval.count())));
    g_source_set_callback(server->sessionCheck_.Get(), FreeExpiredSessions, server->sessions_.Get(),
                          nullptr);
    g_source_attach(server->sessionCheck_.Get(), loop.Context());
  });
  if (!problem.empty()) {
    // Taken down on the loop, where its objects live.
    loop.Invoke([&] { server.reset(); });
    return Problem{problem};
  }
  return server;
}

RtspServer::~RtspServer() {
  // Destroyed on the loop's thread (by Listen) or handed there, so that no client callback runs
  // while the server is taken apart.
  const auto takeDown = [this] {
    listening_.Reset();
    sessionCheck_.Reset();
    if (server_.Valid()) {
      GList* kept = gst_rtsp_server_client_filter(server_.Get(), RemoveClient, nullptr);
      g_list_free_full(kept, g_object_unref);
    }
    if (sessions_.Valid()) {
      GList* kept = gst_rtsp_session_pool_filter(sessions_.Get(), RemoveSession, nullptr);
      g_list_free_full(kept, g_object_unref);
    }
    sessions_.Reset();
    server_.Reset();
  };
  if (g_main_context_is_owner(loop_.Context())) {
    takeDown();
  } else {
    loop_.Invoke(takeDown);
  }
}

std::size_t RtspServer::SessionCount() const {
  return sessions_.Valid() ? gst_rtsp_session_pool_get_n_sessions(sessions_.Get()) : 0;
}

}  // namespace zv
