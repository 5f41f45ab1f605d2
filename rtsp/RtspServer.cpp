#include "rtsp/RtspServer.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "rtsp/RtpJpegSize.h"
#include "rtsp/RtspCardFeed.h"
#include "rtsp/RtspLogin.h"
#include "rtsp/RtspPaths.h"
#include "rtsp/RtspSessionReport.h"
#include "server/ConnectionSlot.h"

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

// The peer of the client whose request is being handled on this thread; nothing outside one.
std::optional<Endpoint> CurrentPeer() {
  const GstRTSPContext* context = gst_rtsp_context_get_current();
  if (context == nullptr || context->conn == nullptr) return std::nullopt;
  const SysResult<Endpoint> peer =
      PeerEndpoint(g_socket_get_fd(gst_rtsp_connection_get_read_socket(context->conn)));
  if (!peer.ok()) return std::nullopt;
  return peer.value;
}

// Each new media (one per session: the factory shares none) gets its own feed, with the
// server's settings, its share of the faults and the report of its session to the events. It
// is made while the client's DESCRIBE or SETUP is handled, whose peer the session's is.
void ConfigureMedia(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data) {
  auto* settings = static_cast<FactorySettings*>(data);
  const std::uint64_t order = ++settings->mediaMade;
  const RtspOptions& options = settings->options;
  GstElement* element = gst_rtsp_media_get_element(media);
  GstElement* source = gst_bin_get_by_name_recurse_up(GST_BIN(element), "src");
  if (source != nullptr) {
    ConnectionFaults faults =
        options.faults ? options.faults->ForRtspSession(options.camera, order) : ConnectionFaults();
    std::unique_ptr<RtspSessionReport> report;
    if (options.events) {
      report =
          std::make_unique<RtspSessionReport>(options.events, CurrentPeer().value_or(Endpoint{}),
                                              faults.Any() ? faults.Names() : std::string());
    }
    RtspCardFeed::Attach(GST_APP_SRC(source), options, std::move(faults), std::move(report));
    gst_object_unref(source);
  }
  gst_object_unref(element);
}

// The report of the session whose media is `media`; null if it has none.
RtspSessionReport* ReportOfMedia(GstRTSPMedia* media) {
  if (media == nullptr) return nullptr;
  GstElement* element = gst_rtsp_media_get_element(media);
  GstElement* source = gst_bin_get_by_name_recurse_up(GST_BIN(element), "src");
  RtspSessionReport* report =
      source != nullptr ? RtspCardFeed::ReportOf(GST_APP_SRC(source)) : nullptr;
  if (source != nullptr) gst_object_unref(source);
  gst_object_unref(element);
  return report;
}

// What every client's handlers share with the server; each client holds a reference, so that
// a handler still running as the server is taken down finds it whole.
struct ClientSettings {
  guint sessionTimeoutS = 0;
  std::shared_ptr<ServerEvents> events;
  std::shared_ptr<ConnectionCounter> connections;
};
using SharedClientSettings = std::shared_ptr<const ClientSettings>;

void ForgetClientSettings(gpointer data, GClosure*) {
  delete static_cast<SharedClientSettings*>(data);
}

const ClientSettings& SettingsOf(gpointer data) {
  return **static_cast<const SharedClientSettings*>(data);
}

// The place in the camera's count that a client's first SETUP took, until its session holds it.
constexpr const char* kPendingSlotKey = "zv-pending-slot";
constexpr const char* kSessionSlotKey = "zv-session-slot";

void FreeSlot(gpointer slot) { delete static_cast<ConnectionSlot*>(slot); }

GstRTSPStatusCode CheckDescribe(GstRTSPClient*, GstRTSPContext* context, gpointer) {
  const char* path = context->uri != nullptr ? context->uri->abspath : nullptr;
  return path != nullptr && RtspDescribesCard(path) ? GST_RTSP_STS_OK : GST_RTSP_STS_NOT_FOUND;
}

// A SETUP of the card's stream alone; the first of a session takes a place among the camera's
// connections, or is refused 503 when its limits are reached, as an HTTP client is.
GstRTSPStatusCode CheckSetup(GstRTSPClient* client, GstRTSPContext* context, gpointer data) {
  const char* path = context->uri != nullptr ? context->uri->abspath : nullptr;
  if (path == nullptr || !RtspSetsUpCard(path)) return GST_RTSP_STS_NOT_FOUND;
  const ClientSettings& settings = SettingsOf(data);
  if (context->session != nullptr || !settings.connections) return GST_RTSP_STS_OK;
  const Endpoint peer = CurrentPeer().value_or(Endpoint{});
  ConnectionCounter::Admission admission = settings.connections->Admit(peer.address);
  if (admission.refusal) {
    if (settings.events) settings.events->ConnectionRefused(peer, *admission.refusal);
    return GST_RTSP_STS_SERVICE_UNAVAILABLE;
  }
  g_object_set_data_full(G_OBJECT(client), kPendingSlotKey,
                         new ConnectionSlot(std::move(admission.slot)), FreeSlot);
  return GST_RTSP_STS_OK;
}

// A new session is kept for the time-out asked for, and holds the place its SETUP took until
// it is freed.
void NewSession(GstRTSPClient* client, GstRTSPSession* session, gpointer data) {
  gst_rtsp_session_set_timeout(session, SettingsOf(data).sessionTimeoutS);
  if (gpointer slot = g_object_steal_data(G_OBJECT(client), kPendingSlotKey)) {
    g_object_set_data_full(G_OBJECT(session), kSessionSlotKey, slot, FreeSlot);
  }
}

// Once a SETUP is answered, the session's report starts, with the transport it chose.
void SetupDone(GstRTSPClient*, GstRTSPContext* context, gpointer) {
  GstRTSPStreamTransport* transport = context->trans;
  if (transport == nullptr && context->sessmedia != nullptr) {
    transport = gst_rtsp_session_media_get_transport(context->sessmedia, 0);
  }
  GstRTSPMedia* media = context->media;
  if (media == nullptr && context->sessmedia != nullptr) {
    media = gst_rtsp_session_media_get_media(context->sessmedia);
  }
  RtspSessionReport* report = ReportOfMedia(media);
  if (transport == nullptr || report == nullptr) return;
  const GstRTSPTransport* chosen = gst_rtsp_stream_transport_get_transport(transport);
  report->Start(chosen != nullptr && chosen->lower_transport == GST_RTSP_LOWER_TRANS_TCP
                    ? Transport::RtspTcp
                    : Transport::RtspUdp);
}

void ClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer data) {
  const SharedClientSettings& settings = *static_cast<const SharedClientSettings*>(data);
  g_signal_connect(client, "pre-describe-request", G_CALLBACK(CheckDescribe), nullptr);
  g_signal_connect_data(client, "pre-setup-request", G_CALLBACK(CheckSetup),
                        new SharedClientSettings(settings), ForgetClientSettings, GConnectFlags{});
  g_signal_connect_data(client, "new-session", G_CALLBACK(NewSession),
                        new SharedClientSettings(settings), ForgetClientSettings, GConnectFlags{});
  g_signal_connect(client, "setup-request", G_CALLBACK(SetupDone), nullptr);
}

// A session whose viewer fell silent for its time-out has vanished: its report says so before
// it is freed.
GstRTSPFilterResult MarkMediaVanished(GstRTSPSession*, GstRTSPSessionMedia* media, gpointer) {
  if (RtspSessionReport* report = ReportOfMedia(gst_rtsp_session_media_get_media(media))) {
    report->MarkVanished();
  }
  return GST_RTSP_FILTER_KEEP;
}

GstRTSPFilterResult FreeIfExpired(GstRTSPSessionPool*, GstRTSPSession* session, gpointer) {
  if (!gst_rtsp_session_is_expired_usec(session, g_get_monotonic_time())) {
    return GST_RTSP_FILTER_KEEP;
  }
  GList* kept = gst_rtsp_session_filter(session, MarkMediaVanished, nullptr);
  g_list_free_full(kept, g_object_unref);
  return GST_RTSP_FILTER_REMOVE;
}

gboolean FreeExpiredSessions(gpointer data) {
  GList* kept =
      gst_rtsp_session_pool_filter(static_cast<GstRTSPSessionPool*>(data), FreeIfExpired, nullptr);
  g_list_free_full(kept, g_object_unref);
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

    auto clients = std::make_shared<ClientSettings>();
    clients->sessionTimeoutS = static_cast<guint>(options.sessionTimeout.count());
    clients->events = options.events;
    clients->connections = options.connections;
    g_signal_connect_data(rtsp, "client-connected", G_CALLBACK(ClientConnected),
                          new SharedClientSettings(std::move(clients)), ForgetClientSettings,
                          GConnectFlags{});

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
