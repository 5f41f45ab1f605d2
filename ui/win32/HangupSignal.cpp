#include "ui/HangupSignal.h"

#include <utility>

namespace zv {

// Windows has no SIGHUP: nothing asks the program to read its password file again.
HangupWatch::HangupWatch(std::function<void()> onHangup) : onHangup_(std::move(onHangup)) {}

HangupWatch::~HangupWatch() = default;

}  // namespace zv
