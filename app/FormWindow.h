// The main window on this system's toolkit: GTK on Linux (app/gtk/), Win32 on Windows
// (app/win32/). A fixed dialog-style window laid out as app/FormLayout.h says, with Label1, the
// link Label2 under a hand pointer, and Label3. Closing it ends the desktop's message loop.
#pragma once

#include <functional>
#include <memory>

#include "app/FormLayout.h"

namespace zv {

class FormWindow {
 public:
  // Builds the window, hidden, on the UI thread. `onLabel2Click` runs on the UI thread each time
  // Label2 is clicked.
  explicit FormWindow(std::function<void()> onLabel2Click);
  ~FormWindow();
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  void Show();
  // Sets the caption and the texts of Label1 and Label2.
  void SetTexts(const FormTexts& texts);
#ifndef _WIN32
  // Adds the row that names the RTSP address, above Label3, which moves down with the window's
  // bottom; later calls change its text. Only where the program serves RTSP.
  void ShowRtspRow(const std::string& text);
#endif

  // The toolkit's window and labels, defined by each toolkit's file; named here so that its
  // callbacks can reach them.
  struct Widgets;

 private:
  std::unique_ptr<Widgets> widgets_;
};

}  // namespace zv
