/*
 * Runs one HTTP server for each camera, numbered from 1 and kept in that order, so camera n is at
 * index n - 1. Start goes through them all before WaitUntilListening asks each for its port, and
 * Failures gathers what went wrong.
 */
#include "server/CameraSet.h"

namespace zv {

CameraSet::CameraSet(UiThread& ui, const IpAddress& address, std::uint16_t firstPort, int count,
                     const StreamOptions& options, const std::string& labelPattern,
                     const EventsFor& eventsFor)
    : firstPort_(firstPort) {
  cameras_.reserve(static_cast<std::size_t>(count));
  for (int number = 1; number <= count; ++number) {
    StreamOptions own = options;
    // Each camera has its own copy of the options; without eventsFor they keep the events given
    // there.
    if (eventsFor) own.events = eventsFor(number);
    CameraRole role{number, labelPattern,
                    count == 1 ? StartFailureReport::ByListener : StartFailureReport::ByCaller};
    cameras_.push_back(std::make_unique<THTTPServer>(ui, address, RequestedPort(number),
                                                     std::move(own), std::move(role)));
  }
}

std::uint16_t CameraSet::RequestedPort(int number) const {
  // Port 0 is passed on to every camera rather than counted up from; otherwise 8080 gives camera 3
  // port 8082.
  if (firstPort_ == 0) return 0;
  return static_cast<std::uint16_t>(firstPort_ + number - 1);
}

void CameraSet::Start() {
  for (const auto& camera : cameras_) camera->Start();
}

std::vector<std::optional<std::uint16_t>> CameraSet::WaitUntilListening() {
  std::vector<std::optional<std::uint16_t>> ports;
  ports.reserve(cameras_.size());
  // A camera without a port still takes its place, so the indexes match the cameras.
  for (const auto& camera : cameras_) ports.push_back(camera->WaitUntilListening());
  return ports;
}

std::vector<CameraFailure> CameraSet::Failures() const {
  std::vector<CameraFailure> failures;
  for (int number = 1; number <= Count(); ++number) {
    if (auto failure = Camera(number).LastFailure()) {
      // The port is the one asked for, thus 0 if none was fixed.
      failures.push_back({number, RequestedPort(number), std::move(*failure)});
    }
  }
  return failures;
}

void CameraSet::Stop() {
  for (const auto& camera : cameras_) camera->Stop();
}

}  // namespace zv
