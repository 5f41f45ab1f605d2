// Which camera of the process a listener is, and who tells of its failure to start.
#pragma once

#include <string>

namespace zv {

// Who tells the user that a listener could not start: the listener itself, in a box (or a
// line), as a lone camera does; or whoever started it, so that the failures of many cameras
// become one report rather than one box each.
enum class StartFailureReport { ByListener, ByCaller };

struct CameraRole {
  // The camera's number, from 1.
  int number = 1;
  // The pattern of its label (LabelPattern.h); empty: no label.
  std::string labelPattern;
  StartFailureReport startFailures = StartFailureReport::ByListener;
};

}  // namespace zv
