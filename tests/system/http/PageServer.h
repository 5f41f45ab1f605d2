// A static web server of a test's own on an ephemeral port of 127.0.0.1: it gives a browser a
// page whose origin differs from the stream's, since the two ports differ.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "net/FileDescriptor.h"
#include "net/WakeEvent.h"

namespace zv::test {

class PageServer {
 public:
  // Serves each of `pages` (path to HTML text) to a GET of its path, whatever query follows,
  // and 404 to anything else, one connection per request. Port() is 0 if it could not listen.
  explicit PageServer(std::map<std::string, std::string> pages);
  // Stops answering, ends every connection still open and waits for the threads.
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  [[nodiscard]] std::uint16_t Port() const { return port_; }
  // "http://127.0.0.1:PORT", as a browser names the origin of the pages.
  [[nodiscard]] std::string Origin() const;

 private:
  void Accept();
  void Answer(const FileDescriptor& connection) const;

  const std::map<std::string, std::string> pages_;
  FileDescriptor listener_;
  std::uint16_t port_ = 0;
  WakeEvent stop_;
  // Only the accepting thread adds to these; the destructor joins them after it.
  std::vector<std::thread> answering_;
  std::vector<FileDescriptor> connections_;
  std::thread accepting_;
};

}  // namespace zv::test
