/*
 * Opens loopback connections for a set of clients, reads their multipart streams through one epoll
 * loop and gathers counts, times and clock readings. Run opens a connection per client, then
 * alternates between waiting for socket events and resuming paced clients whose next part is due.
 * Bytes go from ReadFrom through the connection's parser to OnPart, which counts the part and
 * decides whether to read on, pause or reconnect. Broken connections go through Fail to Close,
 * which also folds the connection's clock readings into the results. A connection's phase and
 * serial number decide which events and timers still apply to it.
 */
#include "bench/load/LoadRun.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <string>

#include "bench/load/FrameAge.h"
#include "core/Error.h"
#include "net/Socket.h"

namespace zv::load {
namespace {

// One read takes what several frames of a fast reader hold, so that a flat-out client costs a
// few system calls per frame at most.
constexpr std::size_t kReadBytes = 256 * 1024;
// Bounds one batch only: sockets beyond it stay ready and are returned by a later wait.
constexpr int kMaxEventsPerWait = 512;

// An epoll event's data: the client's index and its connection's serial number, so that an
// event of a connection that has been replaced is recognised.
std::uint64_t EventTag(std::uint32_t client, std::uint32_t serial) {
  // The serial takes the high half and the client the low half: client 5 with serial 2 becomes
  // 8589934597. Run splits it the same way.
  return (std::uint64_t{serial} << 32) | client;
}

double MillisecondsBetween(std::chrono::steady_clock::time_point from,
                           std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

LoadRun::LoadRun(const LoadOptions& options)
    : options_(options),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      connections_(static_cast<std::size_t>(options.clients)),
      buffer_(kReadBytes) {
  if (!epoll_.Valid()) throw Exception("epoll_create1: " + SysStatus{errno}.Message());
  // At 20 frames a second the period is 50 ms. Unpaced runs leave it at zero and do not use it.
  if (options_.Paced()) {
    period_ = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / options_.framesPerSecond));
  }
  // ReadClock dereferences both of these, so bodies may be captured only when they were made.
  if (options_.ReadsClocks()) {
    clockReader_.emplace(options_.frameFormat);
    decoder_.emplace();
  }
  // Every client starts with a zero, so one that receives nothing still counts in the per-client
  // rates.
  results_.framesPerClient.assign(connections_.size(), 0);
}

// Meant to be called once per object, since it moves the results out at the end.
LoadResults LoadRun::Run() {
  // Sampled before the first connect, so that the cost of accepting the connections falls within
  // the measured span.
  if (options_.serverPid > 0) results_.serverStart = SampleProcess(options_.serverPid);
  const double cpuAtStart = CpuSecondsOfThisProcess();
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(options_.seconds));

  for (std::uint32_t client = 0; client < connections_.size(); ++client) {
    // Zero connections in sequence means one lasting connection, so the count is at least 1; Open
    // takes one off each time.
    connections_[client].connectionsLeft = std::max(1, options_.connectionsInSequence);
    Open(client);
  }

  std::array<epoll_event, kMaxEventsPerWait> events{};
  Clock::time_point now = Clock::now();
  // A run without clients samples the server for its whole length; one with clients ends early
  // when they have all gone.
  while (now < deadline && (connections_.empty() || openConnections_ > 0)) {
    Clock::time_point next = deadline;
    // The heap keeps the earliest due time on top, so one comparison finds how long the wait may
    // last.
    if (!wakes_.empty() && wakes_.top().due < next) next = wakes_.top().due;
    // Rounded up, so that a wait never ends just before its due time and spins.
    const auto waitMs = static_cast<int>(std::ceil(std::max(0.0, MillisecondsBetween(now, next))));
    const int ready = ::epoll_wait(epoll_.Get(), events.data(), kMaxEventsPerWait, waitMs);
    // An interrupted wait returns -1, which skips the event loop below and goes on to the timers.
    if (ready < 0 && errno != EINTR) throw Exception("epoll_wait: " + SysStatus{errno}.Message());
    for (int i = 0; i < ready; ++i) {
      const std::uint64_t tag = events[static_cast<std::size_t>(i)].data.u64;
      const auto client = static_cast<std::uint32_t>(tag & 0xFFFFFFFFU);
      const auto serial = static_cast<std::uint32_t>(tag >> 32);
      if (client < connections_.size() && connections_[client].serial == serial) {
        OnEvents(client, events[static_cast<std::size_t>(i)].events);
      }
    }
    // Taken again after the events, so that wakes that came due while they were handled are served
    // in this turn.
    now = Clock::now();
    while (!wakes_.empty() && wakes_.top().due <= now) {
      // Copied before the pop, which would leave a reference to the top dangling.
      const Wake wake = wakes_.top();
      wakes_.pop();
      Resume(wake);
    }
  }

  // The server is sampled while every connection is still open.
  if (options_.serverPid > 0) results_.serverEnd = SampleProcess(options_.serverPid);
  // The measured length, not the requested one, because the loop can end early or overrun
  // slightly.
  results_.elapsedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  // This has to come before the results are returned: Close adds the clock steps of connections
  // that are still open.
  for (Connection& connection : connections_) Close(connection);
  results_.clientCpuSeconds = CpuSecondsOfThisProcess() - cpuAtStart;
  return std::move(results_);
}

// Starts the client's next connection in a slot that must be Closed. The attempt is counted before
// anything can fail, so connectionsOpened includes connections that were never made.
void LoadRun::Open(std::uint32_t client) {
  Connection& connection = connections_[client];
  --connection.connectionsLeft;
  ++connection.serial;
  ++results_.connectionsOpened;
  // A new parser drops whatever state the previous connection left. Capture is set before any byte
  // arrives, because the first part may already be one whose clock is wanted.
  connection.parser = MultipartParser(options_.framing);
  connection.parser.SetBodyCapture(CaptureFor(0));
  connection.parts = 0;
  connection.connectStart = Clock::now();

  SysResult<FileDescriptor> created = CreateTcpSocket();
  if (!created.ok()) {
    Fail(client, "socket: " + SysStatus{created.error}.Message());
    return;
  }
  connection.socket = std::move(created.value);
  if (const SysStatus status = SetNonBlocking(connection.socket); !status.ok()) {
    // Fail does not release the socket here: the phase is still Closed, and Close returns at once
    // for that phase.
    connection.socket.Reset();
    Fail(client, "O_NONBLOCK: " + status.Message());
    return;
  }
  if (options_.receiveBufferBytes > 0) {
    // Before connecting, so that the window the server sees is the small one from the start.
    ::setsockopt(connection.socket.Get(), SOL_SOCKET, SO_RCVBUF, &options_.receiveBufferBytes,
                 sizeof options_.receiveBufferBytes);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(options_.PortOf(client));
  if (::connect(connection.socket.Get(), reinterpret_cast<const sockaddr*>(&address),
                sizeof address) != 0 &&
      errno != EINPROGRESS) {
    // Saved first, since closing the descriptor may overwrite errno.
    const int error = errno;
    connection.socket.Reset();
    Fail(client, "connect: " + SysStatus{error}.Message());
    return;
  }
  // Counted before Watch, which on failure calls Close and takes the connection off again. For the
  // same reason the phase is set before Watch below.
  ++openConnections_;
  // A client of the program sends its request once connected; bare parts come unasked.
  if (options_.framing == Framing::HttpResponse) {
    connection.phase = Phase::Connecting;
    Watch(connection, client, EPOLL_CTL_ADD, EPOLLOUT);
  } else {
    // The connect may still be in progress; if it fails, the error surfaces from the first recv.
    connection.phase = Phase::Reading;
    Watch(connection, client, EPOLL_CTL_ADD, EPOLLIN);
  }
}

// Epoll reports EPOLLERR and EPOLLHUP even when they were not asked for, so each phase has to deal
// with them.
void LoadRun::OnEvents(std::uint32_t client, std::uint32_t events) {
  Connection& connection = connections_[client];
  if (connection.phase == Phase::Connecting && (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) != 0) {
    OnConnected(client);
    return;
  }
  // A waiting client asks for no events, so only these two can arrive. A server that merely closes
  // its sending side goes unnoticed until the client reads again.
  if (connection.phase == Phase::Waiting && (events & (EPOLLERR | EPOLLHUP)) != 0) {
    Fail(client, "the connection broke while the client waited for its next frame");
    return;
  }
  if (connection.phase == Phase::Reading && (events & (EPOLLIN | EPOLLERR | EPOLLHUP)) != 0) {
    ReadFrom(client);
  }
}

void LoadRun::OnConnected(std::uint32_t client) {
  Connection& connection = connections_[client];
  int error = 0;
  socklen_t length = sizeof error;
  // Becoming writable does not mean connected: the outcome of a non-blocking connect is kept in
  // SO_ERROR.
  if (::getsockopt(connection.socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    error = errno;
  }
  if (error != 0) {
    Fail(client, "connect: " + SysStatus{error}.Message());
    return;
  }
  const std::string request =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(options_.PortOf(client)) + "\r\n\r\n";
  // A new connection's send buffer takes a request line whole.
  const SysResult<std::size_t> sent = Send(connection.socket, request.data(), request.size());
  if (!sent.ok() || sent.value != request.size()) {
    Fail(client, "sending the request: " + SysStatus{sent.error}.Message());
    return;
  }
  // The phase changes only if Watch succeeds. After a failure it is Closed, and overwriting that
  // would bring a closed connection back to life.
  if (Watch(connection, client, EPOLL_CTL_MOD, EPOLLIN)) connection.phase = Phase::Reading;
}

void LoadRun::ReadFrom(std::uint32_t client) {
  Connection& connection = connections_[client];
  std::size_t want = buffer_.size();
  // A paced client takes no more than the part it is reading, so that it does not read ahead
  // of its schedule.
  if (options_.Paced()) want = std::min(want, connection.parser.BytesToReadNext());
  const ssize_t got = ::recv(connection.socket.Get(), buffer_.data(), want, 0);
  // Taken once per read, so all parts that end within the same read share one arrival time.
  const Clock::time_point arrival = Clock::now();
  if (got < 0) {
    // Nothing is lost by returning: the watch is level-triggered, so epoll reports the socket
    // again while data remains.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    Fail(client, "recv: " + SysStatus{errno}.Message());
    return;
  }
  // An orderly end counts as a failure too, even after good frames, because the client expected
  // the stream to outlast the run.
  if (got == 0) {
    Fail(client, "the server closed the connection");
    return;
  }
  results_.bytes += static_cast<std::uint64_t>(got);

  std::span<const std::uint8_t> rest(buffer_.data(), static_cast<std::size_t>(got));
  // One read may hold the end of one part and the start of others. Going part by part lets OnPart
  // choose the capture for the next part before its bytes are fed.
  while (!rest.empty()) {
    const MultipartParser::FeedResult fed = connection.parser.Feed(rest);
    rest = rest.subspan(fed.consumed);
    if (connection.parser.Error() != StreamError::None) {
      // A broken stream counts as a malformed part and not as a connection failure, hence Close
      // instead of Fail. The parser has not counted the broken part yet, so its number is
      // PartsSeen() + 1.
      ++results_.malformedParts;
      NoteError(client, "part " + std::to_string(connection.parser.PartsSeen() + 1) + ": " +
                            std::string(ErrorText(connection.parser.Error())));
      Close(connection);
      return;
    }
    if (fed.partEnded && !OnPart(client, arrival)) return;
  }
}

// A part with a bad body is counted as malformed, but it still advances the part number and the
// schedule, and does not end the connection.
bool LoadRun::OnPart(std::uint32_t client, Clock::time_point arrival) {
  Connection& connection = connections_[client];
  if (connection.parser.LastVerdict() == PartVerdict::Good) {
    ++results_.framesPerClient[client];
    if (connection.parts == 0) {
      results_.firstFrameMs.push_back(MillisecondsBetween(connection.connectStart, arrival));
    }
    // The body is empty unless capture was on for this part. The clock is read before the count
    // goes up, as it needs the number of the part just ended.
    if (!connection.parser.CapturedBody().empty()) ReadClock(connection, connection.parts, arrival);
  } else {
    ++results_.malformedParts;
    NoteError(client, "part " + std::to_string(connection.parser.PartsSeen()) +
                          ": the body does not start with FF D8 and end with FF D9");
  }
  ++connection.parts;
  connection.parser.SetBodyCapture(CaptureFor(connection.parts));

  // In sequence mode a connection delivers one part and is then replaced until the client's count
  // runs out: 3 clients with 4 connections each open 12.
  if (options_.connectionsInSequence > 0) {
    Close(connection);
    if (connection.connectionsLeft > 0) Open(client);
    return false;
  }
  if (options_.Paced()) {
    // Due times are counted from the connect, not from the last part, so delays do not add up. At
    // 20 frames a second, part 3 is due 150 ms after the connect; a client already past that reads
    // on without a pause.
    const Clock::time_point due = connection.connectStart + connection.parts * period_;
    if (due > arrival) {
      // With no events watched, unread data stays in the socket's buffer, and once that fills, TCP
      // holds the server back.
      if (!Watch(connection, client, EPOLL_CTL_MOD, 0)) return false;
      connection.phase = Phase::Waiting;
      wakes_.push(Wake{due, client, connection.serial});
    }
  }
  return true;
}

// Decodes only the rows and columns the reader needs. A failed decode and a failed reading both
// count as an unreadable clock, not as a malformed part. grey_ is scratch space shared by all
// connections, which works because each reading is finished before the next begins.
void LoadRun::ReadClock(Connection& connection, std::int64_t part, Clock::time_point arrival) {
  const ClockReader& reader = *clockReader_;
  const auto clock = decoder_->Decode(connection.parser.CapturedBody(), reader.Rows(),
                                      reader.Left(), reader.Right(), grey_)
                         ? reader.Read(grey_)
                         : std::nullopt;
  if (!clock) {
    ++results_.unreadableClocks;
    return;
  }
  ++results_.clocksRead;
  // The capture may have been made for the clock step alone, so the age's own interval is checked
  // again.
  if (options_.measureAge && part % options_.AgeEvery() == 0) {
    results_.frameAgesMs.push_back(FrameAgeMs(*clock, arrival));
  }
  // The first reading stays and the last is overwritten each time; after a single reading both
  // name the same part.
  if (!connection.firstClock) connection.firstClock = Connection::ClockRead{part, *clock};
  connection.lastClock = Connection::ClockRead{part, *clock};
}

// Wakes are not removed from the heap when a connection closes, so one whose connection is gone or
// replaced is dropped here.
void LoadRun::Resume(const Wake& wake) {
  Connection& connection = connections_[wake.client];
  if (connection.serial != wake.serial || connection.phase != Phase::Waiting) return;
  if (Watch(connection, wake.client, EPOLL_CTL_MOD, EPOLLIN)) connection.phase = Phase::Reading;
}

bool LoadRun::Watch(Connection& connection, std::uint32_t client, int operation,
                    std::uint32_t events) {
  epoll_event event{};
  event.events = events;
  // The tag carries the current serial, so Open must raise the serial before it adds the socket.
  event.data.u64 = EventTag(client, connection.serial);
  if (::epoll_ctl(epoll_.Get(), operation, connection.socket.Get(), &event) == 0) return true;
  Fail(client, "epoll_ctl: " + SysStatus{errno}.Message());
  return false;
}

void LoadRun::Close(Connection& connection) {
  // Makes a second Close harmless; without it the unsigned count of open connections could drop
  // below zero and wrap.
  if (connection.phase == Phase::Closed) return;
  // At least two readings are needed for a step. Unsigned subtraction carries over the wrap: from
  // 4294967290 to 10 is 16 ms.
  if (connection.firstClock && connection.lastClock->part > connection.firstClock->part) {
    // The clock wraps at 2^32 milliseconds, and the difference with it.
    results_.clockStepMs +=
        static_cast<std::int32_t>(connection.lastClock->tickMs - connection.firstClock->tickMs);
    results_.clockStepFrames += connection.lastClock->part - connection.firstClock->part;
  }
  connection.firstClock.reset();
  connection.lastClock.reset();
  // Closing the descriptor takes it out of the epoll set as well.
  connection.socket.Reset();
  connection.phase = Phase::Closed;
  // Run's loop ends early once this reaches zero.
  --openConnections_;
}

// Ends the client's part in the run: nothing reconnects after a failure, even if connections in
// sequence remain.
void LoadRun::Fail(std::uint32_t client, std::string_view what) {
  ++results_.connectionFailures;
  NoteError(client, what);
  Close(connections_[client]);
}

void LoadRun::NoteError(std::uint32_t client, std::string_view what) {
  // Later errors are still counted by the callers, but only the first is kept as text.
  if (!results_.firstError.empty()) return;
  results_.firstError = "client " + std::to_string(client) + ": ";
  results_.firstError += what;
}

BodyCapture LoadRun::CaptureFor(std::int64_t part) const {
  const bool forAge = options_.measureAge && part % options_.AgeEvery() == 0;
  // The test for zero comes first, since a remainder by zero is undefined. With an interval of 4,
  // parts 0, 4 and 8 are captured, so 10 frames give 3 readings.
  const bool forStep = options_.clockStepEvery > 0 && part % options_.clockStepEvery == 0;
  return forAge || forStep ? BodyCapture::On : BodyCapture::Off;
}

}  // namespace zv::load
