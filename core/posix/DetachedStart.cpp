#include "core/DetachedStart.h"

#include <limits.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "core/Constants.h"

namespace zv {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kStackFactor = kSanitizedStackFactor;
#else
constexpr std::size_t kStackFactor = 1;
#endif

struct Start {
  void (*body)(void*);
  void* argument;
};

void* RunStart(void* start) {
  const Start what = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  what.body(what.argument);
  return nullptr;
}

}  // namespace

SysStatus StartDetached(void (*body)(void*), void* argument, std::size_t stackBytes) {
  // Created detached, not detached afterwards: glibc's pthread_detach reads the thread's
  // descriptor, which lies on that thread's stack, and a short thread may already have ended and
  // given the stack back by then.
  pthread_attr_t attributes;
  if (const int error = ::pthread_attr_init(&attributes); error != 0) return SysStatus{error};
  int error = ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (error == 0) {
    const std::size_t bytes =
        std::max(stackBytes * kStackFactor, static_cast<std::size_t>(PTHREAD_STACK_MIN));
    error = ::pthread_attr_setstacksize(&attributes, bytes);
  }
  if (error == 0) {
    auto* start = new (std::nothrow) Start{body, argument};
    if (start == nullptr) {
      error = ENOMEM;
    } else {
      pthread_t thread;
      error = ::pthread_create(&thread, &attributes, &RunStart, start);
      if (error != 0) delete start;
    }
  }
  ::pthread_attr_destroy(&attributes);
  return SysStatus{error};
}

}  // namespace zv
