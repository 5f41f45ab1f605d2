// Test helpers: clients over loopback, a UI that records reports, and process gauges.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/UiThread.h"
#include "net/FileDescriptor.h"
#include "server/THTTPServer.h"
#include "testing/StreamReader.h"

namespace zv::test {

inline constexpr std::chrono::seconds kIoTimeout{10};

class LoopbackClient;

// Reads a response head up to and including its empty line, whether or not a stream follows.
bool ReadResponseHead(LoopbackClient& client, std::string& head);
// Reads the next part of the stream; false if the stream ends or is malformed. After the head
// or a part read this way the part must follow on; after bytes read any other way, the part
// read next may have the CR LF of the one before in front.
bool ReadPart(LoopbackClient& client, StreamPart& part);

// A blocking TCP client of 127.0.0.1 whose reads give up after kIoTimeout.
class LoopbackClient {
 public:
  explicit LoopbackClient(std::uint16_t port);

  [[nodiscard]] bool Connected() const { return socket_.Valid(); }
  [[nodiscard]] const FileDescriptor& Socket() const { return socket_; }

  // Reads exactly `count` bytes; false on end of stream, error or time-out.
  bool ReadExactly(std::size_t count, std::string& out);
  // Reads up to and including the next CR LF; false as above.
  bool ReadLine(std::string& line);
  // Reads everything up to the peer's orderly close: true then; false on a reset, an error, the
  // time-out, or more than `limitBytes` (a stream, which never ends).
  bool ReadToEnd(std::string& out, std::size_t limitBytes = 1 << 20);
  // Reads until the peer closes the connection (true) or the time-out passes (false).
  bool ReadUntilClosed();

  bool SendAll(std::string_view bytes);
  // Closes with a reset instead of an orderly FIN.
  void Reset();
  void Close() { socket_.Reset(); }

 private:
  friend bool ReadResponseHead(LoopbackClient& client, std::string& head);
  friend bool ReadPart(LoopbackClient& client, StreamPart& part);

  bool Fill();
  // Reads through the stream's reader until it has the item `wanted`.
  bool ReadStreamItem(StreamItems::Item wanted);

  FileDescriptor socket_;
  std::string buffer_;
  std::size_t begin_ = 0;
  // The stream's reader, while what has been taken from the buffer went through it.
  std::optional<StreamItems> stream_;
};

// A UI that records every message. Synchronize runs the call on the calling thread; a test may
// hold message boxes open until it releases them.
class RecordingUi final : public UiThread {
 public:
  void Synchronize(const std::function<void()>& call) override;
  void ShowMessage(const std::string& text) override;

  // Waits until at least `count` messages have been shown; false after kIoTimeout.
  bool WaitForMessages(std::size_t count);
  [[nodiscard]] std::vector<std::string> Messages();

  // While held, ShowMessage does not return until Release.
  void Hold();
  void Release();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
  bool held_ = false;
};

// A listener on an ephemeral port with a recording UI, stopped when the fixture ends.
class RunningServer {
 public:
  RunningServer();
  // A listener whose connections are served with `options`.
  explicit RunningServer(StreamOptions options);
  ~RunningServer();
  [[nodiscard]] std::uint16_t Port() const { return port_; }
  [[nodiscard]] RecordingUi& Ui() { return ui_; }

 private:
  void Start();

  RecordingUi ui_;
  std::unique_ptr<THTTPServer> server_;
  std::uint16_t port_ = 0;
};

// Open descriptors and threads of this process, read from /proc.
std::size_t CountOpenDescriptors();
std::size_t CountThreads();

// Polls `condition` until it holds (true) or `timeout` passes (false).
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = kIoTimeout);

}  // namespace zv::test
