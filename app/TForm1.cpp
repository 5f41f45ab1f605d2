#include "app/TForm1.h"

#include "ui/ShellOpen.h"

namespace zv {

TForm1::TForm1(UiThread& ui, const IpAddress& address, std::uint16_t port,
               const StreamOptions& options)
    : ui_(ui), address_(address), port_(port), options_(options), window_([this] {
        Label2Click();
      }) {
  ShowListening(port_);
  FormCreate();
}

void TForm1::Show() { window_.Show(); }

void TForm1::ShowListening(std::uint16_t port) {
  const FormTexts texts = FormTextsFor(address_, port);
  url_ = texts.label2;
  window_.SetTexts(texts);
}

void TForm1::FormCreate() {
  // The listener starts at once, so the stream is served before the window is first shown. The
  // network start-up a system may need is the socket layer's own business.
  FServer = std::make_unique<THTTPServer>(ui_, address_, port_, options_);
  FServer->Start();
}

void TForm1::Label2Click() { OpenInBrowser(url_); }

}  // namespace zv
