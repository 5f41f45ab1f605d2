#include "ui/HangupSignal.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace zv {
namespace {

sigset_t HangupSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

HangupWatch::HangupWatch(std::function<void()> onHangup) : onHangup_(std::move(onHangup)) {
  // The signal is taken by sigwait on the watching thread, never by a handler: the reload reads
  // a file and allocates, which no handler may do. Blocked everywhere, it stays pending until
  // that thread takes it.
  const sigset_t set = HangupSet();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  thread_ = std::thread([this, set] {
    for (;;) {
      int signal = 0;
      if (::sigwait(&set, &signal) != 0) return;
      if (stopping_.load()) return;
      onHangup_();
    }
  });
}

HangupWatch::~HangupWatch() {
  stopping_.store(true);
  // Wakes the thread's sigwait; the signal is blocked in every thread, so it reaches no other.
  ::pthread_kill(thread_.native_handle(), SIGHUP);
  thread_.join();
}

}  // namespace zv
