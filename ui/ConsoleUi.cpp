/*
 * Serialises calls under turn_, which is not recursive: a call must not synchronize again.
 */
#include "ui/ConsoleUi.h"

namespace zv {

void ConsoleUi::Synchronize(const std::function<void()>& call) {
  const std::lock_guard lock(turn_);
  call();
}

void ConsoleUi::ShowMessage(const std::string& text) {
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

}  // namespace zv
