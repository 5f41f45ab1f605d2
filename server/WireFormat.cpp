#include "server/WireFormat.h"

#include "common/Constants.h"

namespace zv {

std::string_view ResponseHead() {
  static_assert(kBoundary == "myboundary", "the boundary below is spelled out");
  return "HTTP/1.1 200 OK\r\n"
         "Server: Zembrox (Win32) Orbenta\r\n"
         "Content-Type: multipart/x-mixed-replace; boundary=\"myboundary\"\r\n"
         "\r\n";
}

std::string PartHead(PartPrefix prefix, std::size_t jpegLength) {
  std::string head;
  head.reserve(96);
  if (prefix == PartPrefix::CrLf) head += "\r\n";
  head += "--";
  head += kBoundary;
  head += "\r\nMotion-Event: 0\r\nContent-Type: image/jpeg\r\nContent-Length: ";
  head += std::to_string(jpegLength);
  head += "\r\n\r\n";
  return head;
}

}  // namespace zv
