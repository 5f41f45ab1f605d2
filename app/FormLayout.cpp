#include "app/FormLayout.h"

#include "app/StreamAddress.h"

namespace zv {

FormTexts FormTextsFor(const IpAddress& address, std::uint16_t port) {
  const std::string number = std::to_string(port);
  return {"Zembroview " + number, "Zembroview IP sur le port " + number, StreamUrl(address, port)};
}

}  // namespace zv
