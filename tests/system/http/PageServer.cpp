/*
 * Serves a fixed map of pages over HTTP on a loopback port that the system picks. The constructor
 * binds, listens and starts the accepting thread, which gives each connection it keeps a thread
 * that reads one request head, answers it and ends the sending side. All these threads wait on the
 * same stop event, so one signal from the destructor wakes them.
 */
#include "tests/system/http/PageServer.h"

#include <sys/socket.h>

#include <array>
#include <string_view>
#include <utility>

#include "net/IpAddress.h"
#include "net/Socket.h"

namespace zv::test {
namespace {

// A browser opens a handful of connections for a page; more than this means something is
// wrong, and they are closed unanswered.
constexpr std::size_t kMaxConnections = 32;
constexpr std::size_t kMaxRequestBytes = 16 * 1024;

// One Send may take only part: if 4 of 10 bytes go, the loop goes on with the other 6. A count of
// 0 ends it, as it would otherwise spin.
bool SendWhole(const FileDescriptor& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const SysResult<std::size_t> sent = Send(socket, bytes.data(), bytes.size());
    if (!sent.ok() || sent.value == 0) return false;
    bytes.remove_prefix(sent.value);
  }
  return true;
}

std::string Response(std::string_view status, std::string_view type, std::string_view body) {
  std::string response = "HTTP/1.1 ";
  response += status;
  response += "\r\nContent-Type: ";
  response += type;
  response += "\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  response += body;
  return response;
}

}  // namespace

PageServer::PageServer(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
  SysResult<FileDescriptor> created = CreateTcpSocket();
  // A failed step from here on returns before the accepting thread starts.
  if (!created.ok()) return;
  listener_ = std::move(created.value);
  if (!Bind(listener_, *IpAddress::Parse("127.0.0.1"), 0).ok() ||
      !Listen(listener_, SOMAXCONN).ok()) {
    return;
  }
  const SysResult<std::uint16_t> bound = LocalPort(listener_);
  if (!bound.ok()) return;
  port_ = bound.value;
  connections_.reserve(kMaxConnections);
  answering_.reserve(kMaxConnections);
  IgnoreSigPipe();
  accepting_ = std::thread([this] { Accept(); });
}

PageServer::~PageServer() {
  stop_.Signal();
  // The accepting thread adds to answering_, so it must end before that list is walked. It is not
  // joinable if the constructor returned early.
  if (accepting_.joinable()) accepting_.join();
  for (std::thread& thread : answering_) thread.join();
}

std::string PageServer::Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void PageServer::Accept() {
  for (;;) {
    const SysResult<WakeEvent::Ready> ready = stop_.Wait(listener_);
    if (!ready.ok() || ready.value == WakeEvent::Ready::Woken) return;
    SysResult<FileDescriptor> accepted = zv::Accept(listener_);
    if (!accepted.ok()) continue;
    // Finished connections are not taken out, so this counts every one kept since the start: after
    // 32, the next is dropped.
    if (connections_.size() == kMaxConnections) continue;
    connections_.push_back(std::move(accepted.value));
    const FileDescriptor& connection = connections_.back();
    // Room for every connection was reserved at the start, so the descriptor stays where the
    // thread that answers it looks.
    answering_.emplace_back([this, &connection] { Answer(connection); });
  }
}

void PageServer::Answer(const FileDescriptor& connection) const {
  std::string request;
  std::array<char, 4096> chunk;
  // The whole text is searched each time, since the empty line may be split between two reads.
  while (request.find("\r\n\r\n") == std::string::npos) {
    const SysResult<WakeEvent::Ready> ready = stop_.Wait(connection);
    if (!ready.ok() || ready.value == WakeEvent::Ready::Woken) return;
    const SysResult<std::size_t> got = Receive(connection, chunk.data(), chunk.size());
    // Checked before appending: with 16000 bytes held, 400 more would pass 16384, and the thread
    // returns without an answer.
    if (!got.ok() || got.value == 0 || request.size() + got.value > kMaxRequestBytes) return;
    request.append(chunk.data(), got.value);
  }
  // "GET /path?query HTTP/1.1": the path alone picks the page.
  const std::size_t pathStart = request.find(' ') + 1;
  // For "GET /a?b=1 HTTP/1.1" the path starts at 4 and ends at 6, giving "/a".
  const std::size_t pathEnd = request.find_first_of(" ?", pathStart);
  const std::string path = request.substr(pathStart, pathEnd - pathStart);
  const auto page = pages_.find(path);
  // Other methods get the 404 too, even for a known path.
  const bool found = request.starts_with("GET ") && page != pages_.end();
  (void)SendWhole(connection, found ? Response("200 OK", "text/html; charset=utf-8", page->second)
                                    : Response("404 Not Found", "text/plain", "not found\n"));
  (void)ShutdownSending(connection);
}

}  // namespace zv::test
