#include "rtsp/RtspLogin.h"

#include <chrono>
#include <string>
#include <utility>

#include "core/Constants.h"
#include "net/Socket.h"

namespace zv {
namespace {

struct LoginState {
  std::shared_ptr<LoginGuard> logins;
  std::shared_ptr<ServerEvents> events;
};

// The credentials a client's connection was accepted with, and the users they were checked
// against: the same value against the same users needs no second hash, while a reload of the
// password file makes the next request be checked again.
struct AcceptedLogin {
  std::string authorization;
  std::shared_ptr<const Credentials> credentials;
};
constexpr const char* kAcceptedLoginKey = "zv-accepted-login";

struct ZvRtspLogin {
  GstRTSPAuth parent;
  LoginState* state;
};
struct ZvRtspLoginClass {
  GstRTSPAuthClass parentClass;
};

// Answers the request with `code` alone, as the library answers its own refusals.
void Answer(GstRTSPContext* context, GstRTSPStatusCode code) {
  gst_rtsp_message_init_response(context->response, code, gst_rtsp_status_as_text(code),
                                 context->request);
  if (code == GST_RTSP_STS_UNAUTHORIZED) {
    const std::string challenge = "Basic realm=\"" + std::string(kAuthRealm) + "\"";
    gst_rtsp_message_add_header(context->response, GST_RTSP_HDR_WWW_AUTHENTICATE,
                                challenge.c_str());
  } else if (code == GST_RTSP_STS_SERVICE_UNAVAILABLE) {
    gst_rtsp_message_add_header(context->response, GST_RTSP_HDR_RETRY_AFTER,
                                std::to_string(kBusyRetryAfter.count()).c_str());
  }
  gst_rtsp_client_send_message(context->client, context->session, context->response);
}

// Whether the request may go on; when not, it has been answered (or its client has gone).
gboolean CheckRequest(const LoginState& state, GstRTSPContext* context) {
  gchar* authorization = nullptr;
  if (context->request == nullptr ||
      gst_rtsp_message_get_header(context->request, GST_RTSP_HDR_AUTHORIZATION, &authorization,
                                  0) != GST_RTSP_OK ||
      authorization == nullptr) {
    Answer(context, GST_RTSP_STS_UNAUTHORIZED);
    return FALSE;
  }
  GObject* client = G_OBJECT(context->client);
  const std::shared_ptr<const Credentials> users = state.logins->Current();
  if (const auto* accepted =
          static_cast<const AcceptedLogin*>(g_object_get_data(client, kAcceptedLoginKey));
      accepted != nullptr && accepted->credentials == users &&
      accepted->authorization == authorization) {
    return TRUE;
  }
  // The client's own socket tells who asks, and whether it has left while its check waits.
  const int socket = g_socket_get_fd(gst_rtsp_connection_get_read_socket(context->conn));
  const SysResult<Endpoint> peer = PeerEndpoint(socket);
  const LoginCheck check = state.logins->Check(
      authorization, peer.value.address,
      [socket](std::chrono::milliseconds wait) { return WaitPeerGone(socket, wait); });
  switch (check.verdict) {
    case LoginVerdict::Accepted:
      g_object_set_data_full(client, kAcceptedLoginKey,
                             new AcceptedLogin{std::string(authorization), users},
                             [](gpointer data) { delete static_cast<AcceptedLogin*>(data); });
      return TRUE;
    case LoginVerdict::Refused:
      state.events->LoginFailed(peer.value, check.user);
      Answer(context, GST_RTSP_STS_UNAUTHORIZED);
      return FALSE;
    case LoginVerdict::Busy:
      // Not wrong credentials: a 401 would make a client ask its user again.
      Answer(context, GST_RTSP_STS_SERVICE_UNAVAILABLE);
      return FALSE;
    case LoginVerdict::ClientGone:
      return FALSE;
  }
  return FALSE;
}

gboolean Check(GstRTSPAuth* auth, GstRTSPContext* context, const gchar* check) {
  const LoginState& state = *reinterpret_cast<ZvRtspLogin*>(auth)->state;
  // Every request is checked before it is handled, and the media's own checks ask again, which
  // costs nothing once the connection has been accepted.
  if (g_str_equal(check, GST_RTSP_AUTH_CHECK_URL) ||
      g_str_has_prefix(check, "auth.check.media.factory.")) {
    return CheckRequest(state, context);
  }
  // A new connection needs nothing (no TLS); a client may not choose its own transport
  // settings, as without authentication.
  return g_str_equal(check, GST_RTSP_AUTH_CHECK_CONNECT) ? TRUE : FALSE;
}

void Finalize(GObject* object) {
  delete reinterpret_cast<ZvRtspLogin*>(object)->state;
  // The next class up, the library's, frees the rest.
  G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

// The type, registered with GLib once, by plain calls rather than GLib's type macros.
GType LoginType() {
  static const GType type = g_type_register_static_simple(
      GST_TYPE_RTSP_AUTH, "ZvRtspLogin", sizeof(ZvRtspLoginClass),
      [](gpointer type, gpointer) {
        GST_RTSP_AUTH_CLASS(type)->check = Check;
        G_OBJECT_CLASS(type)->finalize = Finalize;
      },
      sizeof(ZvRtspLogin),
      [](GTypeInstance* instance, gpointer) {
        reinterpret_cast<ZvRtspLogin*>(instance)->state = nullptr;
      },
      GTypeFlags{});
  return type;
}

}  // namespace

GObjectHandle<GstRTSPAuth> MakeRtspLogin(std::shared_ptr<LoginGuard> logins,
                                         std::shared_ptr<ServerEvents> events) {
  auto* login = static_cast<ZvRtspLogin*>(g_object_new(LoginType(), nullptr));
  login->state = new LoginState{std::move(logins),
                                events ? std::move(events) : std::make_shared<ServerEvents>()};
  return GObjectHandle<GstRTSPAuth>(GST_RTSP_AUTH(login));
}

}  // namespace zv
