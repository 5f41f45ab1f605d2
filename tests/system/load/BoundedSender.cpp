/*
 * Sends a prefix and then a repeated chunk from a thread of its own. Run passes each piece to
 * SendUntil, which polls for room and sends what fits until the piece is gone, the deadline passes
 * or the socket fails. The results are atomics, so other threads can read them meanwhile.
 */
#include "tests/system/load/BoundedSender.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace zv::test {

// The deadline is fixed before the thread starts. thread_ is declared last, so the members Run
// uses are initialised by then.
BoundedSender::BoundedSender(const FileDescriptor& socket, std::string prefix, std::string chunk,
                             std::uint64_t totalBytes, std::chrono::milliseconds timeLimit)
    : socket_(socket),
      prefix_(std::move(prefix)),
      chunk_(std::move(chunk)),
      totalBytes_(totalBytes),
      thread_([this, deadline = std::chrono::steady_clock::now() + timeLimit] { Run(deadline); }) {}

BoundedSender::~BoundedSender() { Join(); }

void BoundedSender::Join() {
  if (thread_.joinable()) thread_.join();
}

void BoundedSender::Run(std::chrono::steady_clock::time_point deadline) {
  // An empty chunk could never spend the budget; the deadline would still end the loop.
  bool more = SendUntil(prefix_, deadline);
  while (more && !chunk_.empty() && sent_.load() < totalBytes_) {
    // Trims the last chunk to the budget: with 10 bytes in total, a prefix of 3 and a chunk of 4,
    // the pieces are 3, 4 and 3.
    const std::uint64_t left = totalBytes_ - sent_.load();
    more = SendUntil(
        std::string_view(chunk_).substr(0, std::min<std::uint64_t>(left, chunk_.size())), deadline);
  }
  finished_.store(true);
}

bool BoundedSender::SendUntil(std::string_view bytes,
                              std::chrono::steady_clock::time_point deadline) {
  while (!bytes.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd writable{socket_.Get(), POLLOUT, 0};
    const int ready = ::poll(&writable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return false;  // Out of time.
    if (ready < 0) {
      failed_.store(true);
      return false;
    }
    const ssize_t sent =
        ::send(socket_.Get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) {
      // These are passing conditions: the loop polls again with the time left worked out afresh.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      failed_.store(true);
      return false;
    }
    sent_.fetch_add(static_cast<std::uint64_t>(sent));
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace zv::test
