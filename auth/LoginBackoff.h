// The memory of failed logins by client network (IpAddress::ClientNetwork: an IPv4 address, an
// IPv6 /64), and the wait it imposes on that network's next attempts. After n failures an
// attempt waits `first` x 2^(n-1), at most `cap`, counted from the last failure; attempts of a
// network with failures also start one at a time, that wait apart, so that opening many
// connections at once does not multiply a guesser's tries. An attempt that would have to wait
// longer than `cap` is refused at once instead of holding its thread.
//
// A good login does not clear its network's failures: a guesser who knows one account would
// otherwise clear the wait before each guess at another. A person who mistyped waits at most
// `cap` per login until `forgetAfter` has passed without a failure. Networks are separate:
// nothing done from one changes the wait of another.
//
// A network without failures that logged in lately is remembered as trusted, so that its checks
// go before those of unknown networks (HashGate): a flood from many addresses then cannot keep
// the clients who have the password out. Trust ends with a failure, or `forgetAfter` after the
// last good login.
//
// Each table (failures, trust) holds at most `capacity` networks; a new one pushes out the
// network whose last failure, or last good login, is oldest. Guessers fill only the first, so
// they cannot push trusted networks out. The clock is given, so that tests need not wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "net/IpAddress.h"

namespace zv {

struct BackoffPolicy {
  std::chrono::milliseconds first;
  std::chrono::milliseconds cap;
  std::chrono::seconds forgetAfter;
  std::size_t capacity;
};

// The program's policy, from core/Constants.h.
BackoffPolicy DefaultBackoffPolicy();

class LoginBackoff {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit LoginBackoff(BackoffPolicy policy, Clock clock = std::chrono::steady_clock::now);

  // What an attempt from `network` must do before its hash.
  struct Slot {
    // How long to wait first; zero for a network without failures.
    std::chrono::milliseconds wait{0};
    // Whether the network has failures, which puts its hash behind others' (HashGate).
    bool penalized = false;
    // Whether it logged in lately without failing since, which puts its hash before others'.
    bool trusted = false;
  };
  // The slot of the next attempt from `network`, taken; nothing when it would have to wait
  // longer than the cap, and is to be refused at once.
  std::optional<Slot> Reserve(const IpAddress& network);

  // A failed login from `network`: its next attempts wait longer, and it is trusted no more.
  void RecordFailure(const IpAddress& network);
  // A good login from `network`: trusted, unless it has failures.
  void RecordSuccess(const IpAddress& network);

  // The failures remembered for `network` (0 once forgotten), and the wait after them.
  [[nodiscard]] int Failures(const IpAddress& network) const;
  [[nodiscard]] std::chrono::milliseconds DelayAfter(int failures) const;
  // How many networks are remembered.
  [[nodiscard]] std::size_t Size() const;

 private:
  struct Entry {
    int failures = 0;
    std::chrono::steady_clock::time_point lastFailure;
    // When the next attempt may start.
    std::chrono::steady_clock::time_point nextStart;
    std::list<IpAddress>::iterator age;
  };

  // Drops the networks whose last failure, or last good login, is older than forgetAfter; the
  // lock is held.
  void Forget(std::chrono::steady_clock::time_point now);

  const BackoffPolicy policy_;
  const Clock clock_;
  mutable std::mutex mutex_;
  std::unordered_map<IpAddress, Entry, IpAddressHash> entries_;
  // The networks in the order of their last failure, oldest first.
  std::list<IpAddress> byAge_;
  struct Trust {
    std::chrono::steady_clock::time_point lastSuccess;
    std::list<IpAddress>::iterator age;
  };
  std::unordered_map<IpAddress, Trust, IpAddressHash> trusted_;
  // The trusted networks in the order of their last good login, oldest first.
  std::list<IpAddress> trustByAge_;
};

}  // namespace zv
