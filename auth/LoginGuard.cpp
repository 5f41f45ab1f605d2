#include "auth/LoginGuard.h"

#include <optional>
#include <utility>

#include "auth/BasicCredentials.h"

namespace zv {

LoginGuard::LoginGuard(std::shared_ptr<const Credentials> credentials, const LoginLimits& limits,
                       LoginBackoff::Clock clock)
    : credentials_(std::move(credentials)),
      gate_(limits.concurrency, limits.queueLength, limits.waitSlice),
      backoff_(limits.backoff, std::move(clock)) {}

LoginCheck LoginGuard::Check(std::string_view authorization, const IpAddress& peer,
                             const ClientGoneWait& clientGone) {
  LoginCheck check;
  const std::optional<BasicCredentials> given = BasicCredentials::Parse(authorization);
  // Nothing to hash: refused at once, and not held against the network, since a browser's
  // first request and a client of another scheme are no guesses.
  if (!given) return check;
  check.user = given->user;

  const IpAddress network = peer.ClientNetwork();
  const std::optional<LoginBackoff::Slot> slot = backoff_.Reserve(network);
  if (!slot) {
    check.verdict = LoginVerdict::Busy;
    return check;
  }
  if (slot->wait.count() > 0 && clientGone(slot->wait)) {
    check.verdict = LoginVerdict::ClientGone;
    return check;
  }

  // Taken before the turn, so that the check is made against the users of the moment it came.
  const std::shared_ptr<const Credentials> users = Current();
  bool accepted = false;
  const HashGate::Priority priority = Arrive(network, *slot);
  struct DoneOnExit {
    LoginGuard& guard;
    const IpAddress& network;
    ~DoneOnExit() { guard.Done(network); }
  } done{*this, network};
  switch (gate_.Run(priority, clientGone, [&] { accepted = users->Accept(authorization); })) {
    case HashGate::Admission::Ran:
      break;
    case HashGate::Admission::Busy:
      check.verdict = LoginVerdict::Busy;
      return check;
    case HashGate::Admission::ClientGone:
      check.verdict = LoginVerdict::ClientGone;
      return check;
  }
  if (accepted) {
    check.verdict = LoginVerdict::Accepted;
    backoff_.RecordSuccess(network);
  } else {
    backoff_.RecordFailure(network);
  }
  return check;
}

HashGate::Priority LoginGuard::Arrive(const IpAddress& network, const LoginBackoff::Slot& slot) {
  const std::lock_guard lock(inFlightMutex_);
  const int before = inFlight_[network]++;
  if (slot.penalized) return HashGate::Priority::Penalized;
  if (slot.trusted) return HashGate::Priority::Trusted;
  return before > 0 ? HashGate::Priority::Penalized : HashGate::Priority::Normal;
}

void LoginGuard::Done(const IpAddress& network) {
  const std::lock_guard lock(inFlightMutex_);
  const auto found = inFlight_.find(network);
  if (found != inFlight_.end() && --found->second == 0) inFlight_.erase(found);
}

void LoginGuard::Replace(std::shared_ptr<const Credentials> credentials) {
  const std::lock_guard lock(credentialsMutex_);
  credentials_.swap(credentials);
  // The users replaced go with the parameter, after the lock, or with the last check holding them.
}

std::shared_ptr<const Credentials> LoginGuard::Current() const {
  const std::lock_guard lock(credentialsMutex_);
  return credentials_;
}

}  // namespace zv
