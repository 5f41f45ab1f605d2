// The common base of the listener and the stream workers: a thread that owns one socket and
// has one way to report a fatal error to the user and end.
#pragma once

#include <string>

#include "core/TThread.h"
#include "core/UiThread.h"
#include "net/FileDescriptor.h"

namespace zv {

class TThreadSocket : public TThread {
 protected:
  TThreadSocket(UiThread& ui, FileDescriptor socket) : FSocket(std::move(socket)), ui_(ui) {}

  // Shows `text` to the user through the UI thread and waits until the box is closed, unless a
  // stop has been requested; then ends the thread silently (throws EAbort), so that the body's
  // clean-up runs on the way out.
  [[noreturn]] void ReportAndStop(std::string text);

  // Runs on the UI thread: shows FErrorText in the message box.
  void ShowErrorText();

  [[nodiscard]] UiThread& Ui() const { return ui_; }

  FileDescriptor FSocket;
  std::string FErrorText;

 private:
  UiThread& ui_;
};

}  // namespace zv
