#include "server/TThreadSocket.h"

#include "core/Error.h"

namespace zv {

void TThreadSocket::ReportAndStop(std::string text) {
  FErrorText = std::move(text);
  if (!Terminated()) ui_.Synchronize([this] { ShowErrorText(); });
  throw EAbort();
}

void TThreadSocket::ShowErrorText() { ui_.ShowMessage(FErrorText); }

}  // namespace zv
