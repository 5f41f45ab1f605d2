// A stand-in server that only sends: every connection gets the stream's response head and then
// the same JPEG file as every part, each part (head and file) handed to the socket with one
// sendmsg, as fast as the socket takes them, until the peer leaves. It makes no frame, so the
// processor time it takes per frame is the least any server of this stream spends per frame
// over loopback: what the program takes beyond it goes to making its frames. Like the program,
// it serves each connection on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/FileDescriptor.h"

namespace zv::load {

class SendFloor {
 public:
  // Listens on 127.0.0.1 on a port the system chooses, to send `jpeg` (a whole JPEG file) as
  // every part. Throws zv::Exception if it cannot listen.
  explicit SendFloor(std::string jpeg);
  // Stops accepting, ends every connection and waits for their threads.
  ~SendFloor();
  SendFloor(const SendFloor&) = delete;
  SendFloor& operator=(const SendFloor&) = delete;

  [[nodiscard]] std::uint16_t Port() const { return port_; }

 private:
  // A connection and its thread. The thread alone closes the socket, under the mutex, so that
  // the destructor can end the sends of those still open without racing a close.
  struct Connection {
    FileDescriptor socket;
    std::thread thread;
  };

  void AcceptLoop();
  void Serve(Connection& connection);

  // The bytes every connection sends: the response head, the first part's head, and the head of
  // every later part (with the CR LF that ends the part before), then the file.
  std::string responseHead_;
  std::string firstPartHead_;
  std::string partHead_;
  std::string jpeg_;

  FileDescriptor listener_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::list<Connection> connections_;
  std::thread acceptor_;
};

}  // namespace zv::load
