#include "server/RefusalLinger.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>

#include "core/Constants.h"
#include "core/ScopeGuard.h"
#include "net/Socket.h"

namespace zv {
namespace {

// The longest wait with nothing held; the event wakes the thread for anything sooner.
constexpr std::chrono::milliseconds kIdleWait = std::chrono::hours(1);

struct Lingering {
  FileDescriptor socket;
  std::chrono::steady_clock::time_point deadline;
  std::size_t dropped = 0;
};

}  // namespace

RefusalLinger::~RefusalLinger() { Stop(); }

void RefusalLinger::Take(FileDescriptor connection) {
  {
    const std::lock_guard lock(mutex_);
    if (!running_ || held_ >= kRefusalLingerMaxSockets) return;  // Closed here, at once.
    incoming_.push_back(std::move(connection));
    ++held_;
  }
  wake_.Signal();
}

bool RefusalLinger::Launch() {
  {
    const std::lock_guard lock(mutex_);
    running_ = true;
  }
  try {
    Start();
    return true;
  } catch (const std::system_error&) {
    const std::lock_guard lock(mutex_);
    running_ = false;
    return false;
  }
}

void RefusalLinger::Stop() {
  Terminate();
  wake_.Signal();
  WaitFor();
}

std::size_t RefusalLinger::Held() {
  const std::lock_guard lock(mutex_);
  return held_;
}

void RefusalLinger::Execute() {
  std::vector<Lingering> held;
  // However the body ends, what it holds is closed and nothing more is taken.
  const ScopeGuard closeAll([this, &held] {
    const std::lock_guard lock(mutex_);
    running_ = false;
    incoming_.clear();
    held.clear();
    held_ = 0;
  });
  std::array<char, 4096> scratch;
  std::vector<const FileDescriptor*> sockets;
  for (;;) {
    // Cleared before the hand-over is looked at, so that a connection handed over after the
    // look signals the next wait.
    wake_.Clear();
    if (Terminated()) return;
    const auto now = std::chrono::steady_clock::now();
    {
      const std::lock_guard lock(mutex_);
      for (FileDescriptor& socket : incoming_) {
        held.push_back({std::move(socket), now + kCloseLingerTime, 0});
      }
      incoming_.clear();
    }

    auto timeout = kIdleWait;
    sockets.clear();
    for (const Lingering& entry : held) {
      sockets.push_back(&entry.socket);
      timeout =
          std::min(timeout, std::chrono::ceil<std::chrono::milliseconds>(entry.deadline - now));
    }
    const SysResult<WakeEvent::Readiness> waited =
        wake_.WaitAny(sockets, std::max(timeout, std::chrono::milliseconds(0)));
    // A failed wait closes what is held rather than spin on it.
    if (!waited.ok()) {
      for (Lingering& entry : held) entry.socket.Reset();
    }
    for (const std::size_t index : waited.value.ready) {
      Lingering& entry = held[index];
      const SysResult<std::size_t> received = Receive(entry.socket, scratch.data(), scratch.size());
      entry.dropped += received.value;
      // The client has closed too, or failed, or sent more than a refused client may.
      if (!received.ok() || received.value == 0 || entry.dropped >= kCloseLingerLimitBytes) {
        entry.socket.Reset();
      }
    }
    const auto after = std::chrono::steady_clock::now();
    const auto ended = std::remove_if(held.begin(), held.end(), [after](const Lingering& entry) {
      return !entry.socket.Valid() || entry.deadline <= after;
    });
    const auto closed = static_cast<std::size_t>(held.end() - ended);
    held.erase(ended, held.end());
    if (closed > 0) {
      const std::lock_guard lock(mutex_);
      held_ -= closed;
    }
  }
}

}  // namespace zv
