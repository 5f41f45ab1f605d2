// The password check as the server makes it: the users of the password file (which a reload
// replaces while checks go on), the bound on hashes running at once (HashGate) and the wait
// imposed on networks that failed to log in (LoginBackoff). Every worker of a server shares one.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "auth/Credentials.h"
#include "auth/HashGate.h"
#include "auth/LoginBackoff.h"
#include "core/Constants.h"
#include "net/IpAddress.h"

namespace zv {

struct LoginLimits {
  unsigned concurrency = HashConcurrencyHere();
  std::size_t queueLength = HashQueueLengthHere();
  std::chrono::milliseconds waitSlice = kHashWaitSlice;
  BackoffPolicy backoff = DefaultBackoffPolicy();
};

enum class LoginVerdict {
  Accepted,
  // Wrong credentials, or none that can be read.
  Refused,
  // Not checked: too many checks wait already, or this network must wait longer than the
  // back-off's cap. The client may try again later (503).
  Busy,
  // The client left before its check ran; nothing is to be answered.
  ClientGone,
};

struct LoginCheck {
  LoginVerdict verdict = LoginVerdict::Refused;
  // The user name the client gave, for the log of failed logins; empty when none could be read.
  // Never the password.
  std::string user;
};

class LoginGuard {
 public:
  explicit LoginGuard(std::shared_ptr<const Credentials> credentials,
                      const LoginLimits& limits = {},
                      LoginBackoff::Clock clock = std::chrono::steady_clock::now);
  LoginGuard(const LoginGuard&) = delete;
  LoginGuard& operator=(const LoginGuard&) = delete;

  // Checks an Authorization header's value from a client of `peer`. A value that is not Basic
  // credentials is refused at once. Otherwise the check waits out the back-off of the peer's
  // network, then its turn at the gate, then costs one hash (the same for an unknown user as
  // for a known one); both waits end early when `clientGone` says the client has left. A
  // refusal counts against the network, and a good login makes it trusted unless it has
  // failures; a check not made (Busy, ClientGone) counts for nothing. At the gate, a network's
  // second check at once goes behind other networks' unless the network is trusted.
  // Safe to call from many threads at once, and while Replace runs.
  LoginCheck Check(std::string_view authorization, const IpAddress& peer,
                   const ClientGoneWait& clientGone);

  // The users checks are made against from now on. Checks already running finish with the
  // users they started with.
  void Replace(std::shared_ptr<const Credentials> credentials);
  [[nodiscard]] std::shared_ptr<const Credentials> Current() const;

  // How many checks wait for their turn at the gate now.
  [[nodiscard]] std::size_t ChecksWaiting() const { return gate_.Waiting(); }
  [[nodiscard]] const HashGate& Gate() const { return gate_; }
  [[nodiscard]] const LoginBackoff& Backoff() const { return backoff_; }

 private:
  // The priority of a check from `network` at the gate; counts it among the network's checks in
  // flight, which Done ends.
  HashGate::Priority Arrive(const IpAddress& network, const LoginBackoff::Slot& slot);
  void Done(const IpAddress& network);

  // The users, swapped whole by a reload while checks read them. A mutex rather than
  // std::atomic<std::shared_ptr>: libstdc++ builds that on a lock bit ThreadSanitizer cannot see,
  // and one lock per check is nothing beside the hash that follows.
  mutable std::mutex credentialsMutex_;
  std::shared_ptr<const Credentials> credentials_;
  HashGate gate_;
  LoginBackoff backoff_;
  // How many checks of each network wait at the gate or hash now: while one does, the others
  // of an untrusted network go behind every other network's. Holds only networks with checks in
  // flight, so it is bounded by the connections.
  std::mutex inFlightMutex_;
  std::unordered_map<IpAddress, int, IpAddressHash> inFlight_;
};

}  // namespace zv
