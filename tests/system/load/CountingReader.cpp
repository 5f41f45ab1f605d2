/*
 * Reads a server's stream on its own thread, counting parts and checking a sample of them,
 * optionally pausing after each to act as a slow client. The destructor sets stop_, then wakes
 * both places where Run can block, the pause and the socket read, before joining.
 */
#include "tests/system/load/CountingReader.h"

#include <sys/socket.h>

#include "tests/system/load/StreamChecks.h"

namespace zv::test {

CountingReader::CountingReader(std::uint16_t port, std::chrono::milliseconds pause, int checkEvery)
    : pause_(pause), checkEvery_(checkEvery), client_(port), thread_([this] { Run(); }) {}

CountingReader::~CountingReader() {
  {
    // Without the lock, the notification could fall between Pause's check of stop_ and its wait,
    // and be missed.
    const std::lock_guard lock(stopMutex_);
    stop_.store(true);
  }
  stopRequested_.notify_all();
  // Wakes a read in progress.
  ::shutdown(client_.Socket().Get(), SHUT_RDWR);
  thread_.join();
}

double CountingReader::Rate(std::chrono::milliseconds window) const {
  const long long first = Parts();
  const auto start = std::chrono::steady_clock::now();
  WaitUntil([this] { return Failed(); }, window);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Divides by the time measured, not by the window asked for.
  return Failed() ? 0.0 : static_cast<double>(Parts() - first) / seconds;
}

bool CountingReader::Pause() {
  std::unique_lock lock(stopMutex_);
  return !stopRequested_.wait_for(lock, pause_, [this] { return stop_.load(); });
}

void CountingReader::Run() {
  std::string head;
  if (!ReadResponseHead(client_, head)) {
    // A read cut short by the destructor is not a failure.
    failed_.store(!stop_.load());
    return;
  }
  StreamPart part;
  for (long long index = 0; !stop_.load(); ++index) {
    if (!ReadPart(client_, part)) {
      failed_.store(!stop_.load());
      return;
    }
    const bool checked = index % checkEvery_ == 0;
    // With checkEvery_ 3, parts 0, 3 and 6 are checked.
    if (checked && !(index == 0 ? IsValidStart(head, part) : IsValidPart(part, PartPrefix::CrLf))) {
      ++badParts_;
    }
    ++parts_;
    if (pause_.count() > 0 && !Pause()) return;
  }
}

}  // namespace zv::test
