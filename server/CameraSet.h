// The cameras of one process: a listener each, camera k on the first port + k - 1 (or on a port
// the system chooses for each, from port 0), all with the same options and their own
// connections, limits and label.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/UiThread.h"
#include "net/IpAddress.h"
#include "server/StreamOptions.h"
#include "server/THTTPServer.h"

namespace zv {

// A camera whose listener could not start: its number, the port it was to take and why.
struct CameraFailure {
  int number = 0;
  std::uint16_t port = 0;
  THTTPServer::Failure failure;
};

class CameraSet {
 public:
  // Who hears of camera k's connections; by default the options' own events, for every camera.
  using EventsFor = std::function<std::shared_ptr<ServerEvents>(int number)>;

  // `count` cameras, from kMaxCameras at most, whose ports from `firstPort` on all exist. A
  // lone camera tells of its own failure to start, as the program always did; several leave
  // it to the caller (Failures), so that it can be told once for all.
  CameraSet(UiThread& ui, const IpAddress& address, std::uint16_t firstPort, int count,
            const StreamOptions& options, const std::string& labelPattern,
            const EventsFor& eventsFor = {});
  CameraSet(const CameraSet&) = delete;
  CameraSet& operator=(const CameraSet&) = delete;

  void Start();

  // Blocks until every camera listens or has ended; the port of each, in order, or nothing for
  // those that could not listen.
  std::vector<std::optional<std::uint16_t>> WaitUntilListening();

  // The cameras that could not listen, in order; call after WaitUntilListening.
  [[nodiscard]] std::vector<CameraFailure> Failures() const;

  [[nodiscard]] int Count() const { return static_cast<int>(cameras_.size()); }
  // The port camera `number` was asked to take (0: the system's choice).
  [[nodiscard]] std::uint16_t RequestedPort(int number) const;
  [[nodiscard]] THTTPServer& Camera(int number) const { return *cameras_.at(number - 1); }

  // Stops every listener; connections already served go on.
  void Stop();

 private:
  const std::uint16_t firstPort_;
  std::vector<std::unique_ptr<THTTPServer>> cameras_;
};

}  // namespace zv
