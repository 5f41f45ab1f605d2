// Counts the open connections, in all and by client network, and admits a new one only within
// the limits. Each admitted connection gets a ConnectionSlot that gives its place back when
// destroyed. Safe from any thread: the listener admits while workers end.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "net/IpAddress.h"
#include "server/ClientLimits.h"
#include "server/ConnectionSlot.h"
#include "server/ServerEvents.h"

namespace zv {

class ConnectionCounter : public std::enable_shared_from_this<ConnectionCounter> {
 public:
  // Made only as a shared object, which the slots share.
  static std::shared_ptr<ConnectionCounter> Make(ClientLimits limits);

  // A place for a connection from `peer`, counted by its client network; or why there is none.
  struct Admission {
    ConnectionSlot slot;
    std::optional<Refusal> refusal;
  };
  Admission Admit(const IpAddress& peer);

  // The connections open now: in all, and from the client network of `peer`.
  [[nodiscard]] std::size_t Open() const;
  [[nodiscard]] std::size_t OpenFrom(const IpAddress& peer) const;

 private:
  friend class ConnectionSlot;
  explicit ConnectionCounter(ClientLimits limits) : limits_(limits) {}
  void Leave(const IpAddress& network);

  const ClientLimits limits_;
  mutable std::mutex mutex_;
  std::size_t open_ = 0;
  // Only networks with a connection open are kept, so the map is no larger than the
  // connections.
  std::unordered_map<IpAddress, std::size_t, IpAddressHash> byNetwork_;
};

}  // namespace zv
