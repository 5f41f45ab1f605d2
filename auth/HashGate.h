// The bound on password hashes running at once. Each login check is one crypt(3) hash, which
// keeps a processor busy and, for yescrypt, holds 16 MiB while it runs; with a thread per
// connection, a crowd of clients sending passwords would otherwise run as many hashes at once as
// there are connections. The gate lets `concurrency` run and `queueLength` wait; beyond that a
// check is turned away at once. Waiters are served by priority, then in order of arrival: first
// those of networks that logged in lately (Trusted), then the others, and last those of networks
// that failed to (Penalized). When the queue is full a newcomer takes the place of the last
// waiter if that one's priority is lower, so that guessers cannot keep good clients out by
// filling the queue.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>

namespace zv {

// Waits up to the time given (zero: looks once) for the client a check is made for to go; true
// once it has. The caller passes it so that auth/ stays free of sockets.
using ClientGoneWait = std::function<bool(std::chrono::milliseconds)>;

class HashGate {
 public:
  // In the order they are served.
  enum class Priority { Trusted, Normal, Penalized };
  enum class Admission { Ran, Busy, ClientGone };

  // `concurrency` is at least 1. `slice` is how often a waiter looks at its client.
  HashGate(unsigned concurrency, std::size_t queueLength, std::chrono::milliseconds slice);
  HashGate(const HashGate&) = delete;
  HashGate& operator=(const HashGate&) = delete;

  // Runs `hash` once a place is free: Ran then. Busy when the queue was full or this waiter was
  // pushed out of it; ClientGone when the client left while this check waited. Neither of
  // those runs `hash`.
  Admission Run(Priority priority, const ClientGoneWait& clientGone,
                const std::function<void()>& hash);

  // How many checks wait for their turn now.
  [[nodiscard]] std::size_t Waiting() const;
  // How many hashes run now, and the most that ever ran at once.
  [[nodiscard]] unsigned Running() const;
  [[nodiscard]] unsigned MostRunning() const;
  [[nodiscard]] unsigned Concurrency() const { return concurrency_; }
  [[nodiscard]] std::size_t QueueLength() const { return queueLength_; }

 private:
  enum class Turn { Waiting, Granted, PushedOut };
  struct Waiter {
    Priority priority;
    Turn turn = Turn::Waiting;
  };

  // Waits for `waiter`'s turn; true when it was granted. The waiter is out of the queue when it
  // returns, whatever the outcome.
  bool AwaitTurn(std::unique_lock<std::mutex>& lock, Waiter& waiter,
                 const ClientGoneWait& clientGone, Admission& refusal);
  // Gives a freed place to the first waiter; the lock is held.
  void PassOn();
  void Leave();

  const unsigned concurrency_;
  const std::size_t queueLength_;
  const std::chrono::milliseconds slice_;
  mutable std::mutex mutex_;
  std::condition_variable turnGiven_;
  // Normal waiters before penalized ones, each kind in order of arrival. Each waiter lives on
  // its own thread's stack, so that it outlasts its place in the queue.
  std::list<Waiter*> queue_;
  unsigned running_ = 0;
  unsigned mostRunning_ = 0;
};

// The gate's bound on this machine: a hash at once per processor (at least one), and
// kHashQueuePerCore waiters per processor.
unsigned HashConcurrencyHere();
std::size_t HashQueueLengthHere();

}  // namespace zv
