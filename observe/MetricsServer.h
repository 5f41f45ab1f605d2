// The metrics' listener (--metrics-port): a thread of its own that serves one connection at a
// time, each with the request time limit and closed after its answer, so that however many
// clients come its port makes no thread and holds no more than one socket open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/Error.h"
#include "core/TThread.h"
#include "net/FileDescriptor.h"
#include "net/IpAddress.h"
#include "net/WakeEvent.h"

namespace zv {

class MetricsServer : public TThread {
 public:
  // Binds and listens on `address` and `port` (0: the system chooses) at once, so that a port
  // that cannot be had is known before anything runs; `exposition` writes the body of each
  // answer. Call Start to serve.
  static Result<std::unique_ptr<MetricsServer>> Listen(const IpAddress& address, std::uint16_t port,
                                                       std::function<std::string()> exposition);
  // Stops the thread and waits for it.
  ~MetricsServer() override;

  [[nodiscard]] std::uint16_t Port() const { return port_; }

 protected:
  void Execute() override;

 private:
  MetricsServer(FileDescriptor listener, std::uint16_t port,
                std::function<std::string()> exposition);
  void Serve(const FileDescriptor& connection) const;

  FileDescriptor listener_;
  const std::uint16_t port_;
  const std::function<std::string()> exposition_;
  WakeEvent wake_;
};

}  // namespace zv
