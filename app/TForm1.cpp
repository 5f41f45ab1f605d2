#include "app/TForm1.h"

#include "ui/ShellOpen.h"

namespace zv {

TForm1::TForm1(UiThread& ui, const IpAddress& address, std::uint16_t port, int cameras,
               const StreamOptions& options, const std::string& labelPattern,
               const CameraSet::EventsFor& eventsFor)
    : ui_(ui),
      address_(address),
      port_(port),
      cameras_(cameras),
      options_(options),
      labelPattern_(labelPattern),
      eventsFor_(eventsFor),
      window_([this] { Label2Click(); }) {
  // Until they listen, the window names the ports asked for: the first and the last.
  const std::uint16_t last = port_ == 0 ? 0 : static_cast<std::uint16_t>(port_ + cameras_ - 1);
  const std::uint16_t asked[] = {port_, last};
  ShowListening(cameras_ == 1 ? std::span<const std::uint16_t>(asked, 1) : asked);
  FormCreate();
}

void TForm1::Show() { window_.Show(); }

void TForm1::ShowListening(std::span<const std::uint16_t> ports) {
  const FormTexts texts = FormTextsFor(address_, ports);
  url_ = texts.label2;
  window_.SetTexts(texts);
}

#ifndef _WIN32
void TForm1::ShowRtsp(std::span<const std::uint16_t> ports) {
  window_.ShowRtspRow(RtspRowText(address_, ports));
}
#endif

void TForm1::FormCreate() {
  // The listener starts at once, so the stream is served before the window is first shown. The
  // network start-up a system may need is the socket layer's own business.
  FServer = std::make_unique<CameraSet>(ui_, address_, port_, cameras_, options_, labelPattern_,
                                        eventsFor_);
  FServer->Start();
}

void TForm1::Label2Click() { OpenInBrowser(url_); }

}  // namespace zv
