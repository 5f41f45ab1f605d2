#include "bench/load/SendFloor.h"

#include <sys/socket.h>

#include <cerrno>

#include "core/Error.h"
#include "http/WireFormat.h"
#include "net/Socket.h"

namespace zv::load {

SendFloor::SendFloor(std::string jpeg)
    : responseHead_(ResponseHead()),
      firstPartHead_(PartHead(PartPrefix::None, jpeg.size())),
      partHead_(PartHead(PartPrefix::CrLf, jpeg.size())),
      jpeg_(std::move(jpeg)) {
  SysResult<FileDescriptor> created = CreateTcpSocket();
  if (!created.ok()) throw Exception("socket: " + SysStatus{created.error}.Message());
  listener_ = std::move(created.value);
  if (const SysStatus bound = Bind(listener_, *IpAddress::Parse("127.0.0.1"), 0); !bound.ok()) {
    throw Exception("bind: " + bound.Message());
  }
  if (const SysStatus listening = Listen(listener_, MaxListenBacklog()); !listening.ok()) {
    throw Exception("listen: " + listening.Message());
  }
  const SysResult<std::uint16_t> port = LocalPort(listener_);
  if (!port.ok()) throw Exception("getsockname: " + SysStatus{port.error}.Message());
  port_ = port.value;
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

SendFloor::~SendFloor() {
  stopping_ = true;
  // Shutting a listening socket down makes the accept it blocks in return.
  ::shutdown(listener_.Get(), SHUT_RDWR);
  acceptor_.join();
  {
    const std::lock_guard lock(mutex_);
    for (Connection& connection : connections_) {
      if (connection.socket.Valid()) ::shutdown(connection.socket.Get(), SHUT_RDWR);
    }
  }
  // No thread is added any more, and none removes itself: the list can be walked unlocked.
  for (Connection& connection : connections_) connection.thread.join();
}

void SendFloor::AcceptLoop() {
  while (!stopping_) {
    SysResult<FileDescriptor> accepted = Accept(listener_);
    if (!accepted.ok()) {
      if (ClassifyAcceptError(accepted.error) == AcceptErrorKind::Fatal) return;
      continue;
    }
    const std::lock_guard lock(mutex_);
    if (stopping_) return;
    Connection& connection = connections_.emplace_back();
    connection.socket = std::move(accepted.value);
    connection.thread = std::thread([this, &connection] { Serve(connection); });
  }
}

void SendFloor::Serve(Connection& connection) {
  // The request is never read: the stream is the same whatever was asked.
  const SysResult<std::size_t> headSent =
      Send(connection.socket, responseHead_.data(), responseHead_.size());
  bool ok = headSent.ok() && headSent.value == responseHead_.size();
  const std::string* head = &firstPartHead_;
  while (ok && !stopping_) {
    // A blocking sendmsg returns once the whole part is queued; only a signal can cut it short,
    // and then the rest follows in further calls.
    const SendPiece pieces[] = {{head->data(), head->size()}, {jpeg_.data(), jpeg_.size()}};
    SysResult<std::size_t> sent = SendPieces(connection.socket, pieces, 2);
    ok = sent.ok() && sent.value > 0;
    std::size_t done = sent.value;
    while (ok && done < head->size() + jpeg_.size()) {
      sent = done < head->size() ? Send(connection.socket, head->data() + done, head->size() - done)
                                 : Send(connection.socket, jpeg_.data() + (done - head->size()),
                                        jpeg_.size() - (done - head->size()));
      ok = sent.ok() && sent.value > 0;
      done += sent.value;
    }
    head = &partHead_;
  }
  const std::lock_guard lock(mutex_);
  connection.socket.Reset();
}

}  // namespace zv::load
