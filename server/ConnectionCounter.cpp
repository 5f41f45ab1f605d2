#include "server/ConnectionCounter.h"

namespace zv {

std::shared_ptr<ConnectionCounter> ConnectionCounter::Make(ClientLimits limits) {
  return std::shared_ptr<ConnectionCounter>(new ConnectionCounter(limits));
}

ConnectionCounter::Admission ConnectionCounter::Admit(const IpAddress& peer) {
  const IpAddress network = peer.ClientNetwork();
  {
    const std::lock_guard lock(mutex_);
    if (limits_.total && open_ >= *limits_.total) return {{}, Refusal::MaxClients};
    if (limits_.perNetwork) {
      const auto found = byNetwork_.find(network);
      if (found != byNetwork_.end() && found->second >= *limits_.perNetwork) {
        return {{}, Refusal::MaxClientsPerAddress};
      }
    }
    ++open_;
    ++byNetwork_[network];
  }
  return {ConnectionSlot(shared_from_this(), network), std::nullopt};
}

std::size_t ConnectionCounter::Open() const {
  const std::lock_guard lock(mutex_);
  return open_;
}

std::size_t ConnectionCounter::OpenFrom(const IpAddress& peer) const {
  const std::lock_guard lock(mutex_);
  const auto found = byNetwork_.find(peer.ClientNetwork());
  return found == byNetwork_.end() ? 0 : found->second;
}

void ConnectionCounter::Leave(const IpAddress& network) {
  const std::lock_guard lock(mutex_);
  --open_;
  const auto found = byNetwork_.find(network);
  if (found != byNetwork_.end() && --found->second == 0) byNetwork_.erase(found);
}

}  // namespace zv
