// The program under test on a port of the test's choosing: the same entry as zembroview, so
// that the window, the listener and the fallback without a display are the real ones. The
// window still names port 8082; port 0 lets the system choose, and the program prints the port
// it listens on.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Application.h"

int main(int argc, char** argv) {
  std::uint16_t port = 0;
  const char* text = argc > 1 ? argv[1] : "";
  const char* end = text + std::strlen(text);
  const auto [next, error] = std::from_chars(text, end, port);
  if (error != std::errc() || next != end || next == text) {
    std::fprintf(stderr, "usage: %s PORT\n", argc > 0 ? argv[0] : "ZvWindowTestApp");
    return EXIT_FAILURE;
  }
  return zv::RunApplication(argc, argv, port);
}
