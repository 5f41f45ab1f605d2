// Which of several cameras an event belongs to: its number (1 for the first) and the port its
// listener listens on. With one camera there is no tag, and the log and the metrics read as they
// always have.
#pragma once

#include <cstdint>

namespace zv {

struct CameraTag {
  int number = 0;
  std::uint16_t port = 0;

  friend bool operator==(const CameraTag&, const CameraTag&) = default;
};

}  // namespace zv
