/*
 * Gives tests a blocking loopback client, a UI that records messages, a server fixture, and counts
 * read from /proc. Received bytes collect in `buffer_`, where `begin_` marks the first one not yet
 * taken: Fill appends and the readers advance the mark. `stream_` carries the parsing state from
 * ReadResponseHead to the ReadPart calls after it, so ReadExactly, ReadLine and ReadToEnd drop it
 * when they take bytes past it.
 */
#include "tests/support/Loopback.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "core/Constants.h"
#include "net/Socket.h"

namespace zv::test {

LoopbackClient::LoopbackClient(std::uint16_t port) {
  FileDescriptor socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (!socket.Valid()) return;
  // Set before connecting, since on Linux the send time-out also bounds connect().
  timeval timeout{};
  timeout.tv_sec = kIoTimeout.count();
  ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return;
  }
  // Stored last, so Connected() is false after any of the early returns.
  socket_ = std::move(socket);
}

bool LoopbackClient::Fill() {
  // Drops what has been read, so that a long reader holds only the bytes not yet taken.
  buffer_.erase(0, begin_);
  begin_ = 0;
  char chunk[65536];
  ssize_t got = -1;
  do {
    got = ::recv(socket_.Get(), chunk, sizeof chunk, 0);
  } while (got < 0 && errno == EINTR);
  // Zero is the peer's close; a negative result here is an error or the read time-out.
  if (got <= 0) return false;
  buffer_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

bool LoopbackClient::ReadStreamItem(StreamItems::Item wanted) {
  for (;;) {
    const StreamItems::Taken taken = stream_->Feed(std::string_view(buffer_).substr(begin_));
    // Consumed bytes count as taken even when no item is complete, so they are not fed twice.
    begin_ += taken.consumed;
    if (taken.item == wanted) return true;
    // Reads on only while the reader has neither an item nor an error; an item of another kind
    // fails the call.
    if (taken.item != StreamItems::Item::None || stream_->Error() != StreamError::None || !Fill()) {
      return false;
    }
  }
}

bool LoopbackClient::ReadExactly(std::size_t count, std::string& out) {
  stream_.reset();
  // On failure the bytes received so far stay in `buffer_` and `out` is left alone.
  while (buffer_.size() - begin_ < count) {
    if (!Fill()) return false;
  }
  out.assign(buffer_, begin_, count);
  begin_ += count;
  return true;
}

bool LoopbackClient::ReadLine(std::string& line) {
  stream_.reset();
  for (;;) {
    // Searches again from `begin_` after each Fill, which finds a CR LF split between two
    // receives.
    const std::size_t end = buffer_.find("\r\n", begin_);
    if (end != std::string::npos) {
      // The length includes the CR LF: with `begin_` 10 and the CR at 14, it is 6.
      line.assign(buffer_, begin_, end + 2 - begin_);
      begin_ = end + 2;
      return true;
    }
    if (!Fill()) return false;
  }
}

bool LoopbackClient::ReadToEnd(std::string& out, std::size_t limitBytes) {
  stream_.reset();
  out.assign(buffer_, begin_, std::string::npos);
  begin_ = buffer_.size();
  char chunk[65536];
  // Each receive has its own time-out, so a peer that trickles bytes needs this overall deadline
  // too.
  const auto deadline = std::chrono::steady_clock::now() + kIoTimeout;
  // Checked before each receive, so `out` can pass the limit by up to one chunk.
  while (out.size() <= limitBytes && std::chrono::steady_clock::now() < deadline) {
    const ssize_t got = ::recv(socket_.Get(), chunk, sizeof chunk, 0);
    // Only an orderly end makes the reply whole; a reset or the read time-out does not.
    if (got == 0) return true;
    if (got < 0) return false;
    out.append(chunk, static_cast<std::size_t>(got));
  }
  return false;
}

bool LoopbackClient::ReadUntilClosed() {
  char chunk[65536];
  const auto deadline = std::chrono::steady_clock::now() + kIoTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const ssize_t got = ::recv(socket_.Get(), chunk, sizeof chunk, 0);
    if (got == 0) return true;
    // A reset counts as closed here, unlike in ReadToEnd.
    if (got < 0) return errno == ECONNRESET;
  }
  return false;
}

bool LoopbackClient::SendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const SysResult<std::size_t> sent = Send(socket_, bytes.data(), bytes.size());
    if (!sent.ok() || sent.value == 0) return false;
    bytes.remove_prefix(sent.value);
  }
  return true;
}

void LoopbackClient::Reset() {
  // Lingering for zero seconds makes the close drop unsent data and send a reset.
  const linger abortive{1, 0};
  ::setsockopt(socket_.Get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  socket_.Reset();
}

bool ReadResponseHead(LoopbackClient& client, std::string& head) {
  // Starts a new reader, whatever state an earlier one was in.
  client.stream_.emplace(StreamStart::Response);
  if (!client.ReadStreamItem(StreamItems::Item::ResponseHead)) return false;
  head = client.stream_->ResponseHead();
  return true;
}

bool ReadPart(LoopbackClient& client, StreamPart& part) {
  // Without a reader left by the head or an earlier part, parsing starts afresh at a part.
  if (!client.stream_) client.stream_.emplace(StreamStart::Parts);
  if (!client.ReadStreamItem(StreamItems::Item::Part)) return false;
  std::swap(part, client.stream_->Part());
  return true;
}

void RecordingUi::Synchronize(const std::function<void()>& call) { call(); }

void RecordingUi::ShowMessage(const std::string& text) {
  std::unique_lock lock(mutex_);
  messages_.push_back(text);
  changed_.notify_all();
  // The message is recorded before this wait, which gives up the lock, so a test can see it with
  // WaitForMessages while the box is still held.
  changed_.wait(lock, [this] { return !held_; });
}

bool RecordingUi::WaitForMessages(std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kIoTimeout, [&] { return messages_.size() >= count; });
}

std::vector<std::string> RecordingUi::Messages() {
  const std::lock_guard lock(mutex_);
  return messages_;
}

void RecordingUi::Hold() {
  const std::lock_guard lock(mutex_);
  held_ = true;
}

void RecordingUi::Release() {
  {
    const std::lock_guard lock(mutex_);
    held_ = false;
  }
  changed_.notify_all();
}

// Port 0 lets the system choose a free port, which Start then stores.
RunningServer::RunningServer() : server_(std::make_unique<THTTPServer>(ui_, 0)) { Start(); }

RunningServer::RunningServer(StreamOptions options)
    : server_(std::make_unique<THTTPServer>(ui_, IpAddress::AnyIPv4(), 0, std::move(options))) {
  Start();
}

void RunningServer::Start() {
  IgnoreSigPipe();
  server_->Start();
  // Blocks until the outcome is known; Port() is 0 if listening failed.
  port_ = server_->WaitUntilListening().value_or(0);
}

// Runs before the members go, while `ui_`, which the server was given, still exists.
RunningServer::~RunningServer() { server_->Stop(); }

namespace {

std::size_t CountEntries(const char* directory) {
  DIR* dir = ::opendir(directory);
  if (dir == nullptr) return 0;
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    // Skips "." and "..". For /proc/self/fd the count includes the descriptor opendir itself
    // holds, which cancels out when two counts are compared.
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count;
}

}  // namespace

std::size_t CountOpenDescriptors() { return CountEntries("/proc/self/fd"); }
std::size_t CountThreads() { return CountEntries("/proc/self/task"); }

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the clock, so the condition is tried at least once even with a zero time-out.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace zv::test
