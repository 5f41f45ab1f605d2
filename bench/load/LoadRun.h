// One run of the load client: every connection in one thread, driven by epoll, with
// non-blocking sockets and large reads, so that the client takes little of the processor time
// it shares with the server. Paced clients stop reading until their next frame is due; a heap of
// due times wakes them.
#pragma once

#include <sys/epoll.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <queue>
#include <string_view>
#include <vector>

#include "bench/load/ClockReader.h"
#include "bench/load/GreyRows.h"
#include "bench/load/JpegTopDecoder.h"
#include "bench/load/LoadOptions.h"
#include "bench/load/LoadResults.h"
#include "bench/load/MultipartParser.h"
#include "net/FileDescriptor.h"

namespace zv::load {

class LoadRun {
 public:
  // Throws zv::Exception if epoll cannot be set up, or the clock reader cannot be made.
  explicit LoadRun(const LoadOptions& options);

  // Connects every client at once, reads for the run's length, and closes everything.
  LoadResults Run();

 private:
  using Clock = std::chrono::steady_clock;

  enum class Phase { Connecting, Reading, Waiting, Closed };

  struct Connection {
    FileDescriptor socket;
    MultipartParser parser{Framing::HttpResponse};
    Phase phase = Phase::Closed;
    // Tells this connection's events and timers from those of the client's earlier ones.
    std::uint32_t serial = 0;
    Clock::time_point connectStart;
    std::int64_t parts = 0;  // parts of this connection so far: they drive the schedule
    int connectionsLeft = 0;
    // The first and the last clock read on this connection's frames, with the parts' numbers:
    // how far the server's clock moved over how many frames.
    struct ClockRead {
      std::int64_t part = 0;
      std::uint32_t tickMs = 0;
    };
    std::optional<ClockRead> firstClock;
    std::optional<ClockRead> lastClock;
  };

  struct Wake {
    Clock::time_point due;
    std::uint32_t client;
    std::uint32_t serial;
    bool operator>(const Wake& other) const { return due > other.due; }
  };

  void Open(std::uint32_t client);
  void OnEvents(std::uint32_t client, std::uint32_t events);
  void OnConnected(std::uint32_t client);
  void ReadFrom(std::uint32_t client);
  // Handles the part just ended; false if the connection was closed or replaced, so that the
  // bytes still read for it are not its own any more.
  bool OnPart(std::uint32_t client, Clock::time_point arrival);
  // Reads the clock drawn on the part just ended, whose body was captured, and notes the frame's
  // age and the clock's step as the options ask.
  void ReadClock(Connection& connection, std::int64_t part, Clock::time_point arrival);
  void Resume(const Wake& wake);
  // Sets the events the connection is watched for; false, with the connection failed and
  // closed, if epoll refuses.
  bool Watch(Connection& connection, std::uint32_t client, int operation, std::uint32_t events);
  void Close(Connection& connection);
  void Fail(std::uint32_t client, std::string_view what);
  void NoteError(std::uint32_t client, std::string_view what);
  [[nodiscard]] BodyCapture CaptureFor(std::int64_t part) const;

  LoadOptions options_;
  Clock::duration period_{};
  FileDescriptor epoll_;
  std::vector<Connection> connections_;
  std::size_t openConnections_ = 0;
  std::priority_queue<Wake, std::vector<Wake>, std::greater<>> wakes_;
  std::vector<std::uint8_t> buffer_;
  std::optional<ClockReader> clockReader_;
  std::optional<JpegTopDecoder> decoder_;
  GreyRows grey_;
  LoadResults results_;
};

}  // namespace zv::load
