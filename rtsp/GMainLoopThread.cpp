#include "rtsp/GMainLoopThread.h"

namespace zv {

GMainLoopThread::GMainLoopThread()
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_.Get(), FALSE)) {
  thread_ = std::thread([this] {
    // The thread's default context, so that what the servers create on it attaches here too.
    g_main_context_push_thread_default(context_.Get());
    g_main_loop_run(loop_.Get());
    g_main_context_pop_thread_default(context_.Get());
  });
}

GMainLoopThread::~GMainLoopThread() {
  // Quit from inside the loop: a quit asked before the loop has started running would be lost.
  Invoke([this] { g_main_loop_quit(loop_.Get()); });
  thread_.join();
  // What was still attached (nothing when every server has been taken down) is dispatched no
  // more; the context goes with its last reference.
}

gboolean GMainLoopThread::RunInvokedCalls(gpointer self) {
  auto& loop = *static_cast<GMainLoopThread*>(self);
  for (;;) {
    InvokedCall* next = nullptr;
    {
      const std::lock_guard lock(loop.mutex_);
      if (loop.invoked_.empty()) return G_SOURCE_REMOVE;
      next = loop.invoked_.front();
      loop.invoked_.pop_front();
    }
    (*next->call)();
    next->done.CountDown();
  }
}

void GMainLoopThread::Invoke(const std::function<void()>& call) {
  InvokedCall invoked{&call};
  {
    const std::lock_guard lock(mutex_);
    invoked_.push_back(&invoked);
  }
  // A source of the context wakes the loop, not g_main_context_invoke: that runs the call on the
  // calling thread when the loop has not taken the context yet, and a quit run before the loop
  // starts is lost.
  const AttachedSource source(g_idle_source_new());
  g_source_set_callback(source.Get(), RunInvokedCalls, this, nullptr);
  g_source_attach(source.Get(), context_.Get());
  invoked.done.Wait();
}

}  // namespace zv
