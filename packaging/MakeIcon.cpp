// Draws the program's icon files at build time, one for each size the desktop asks for (see
// testcard/CardIcon.h).
//
//   zv_make_icon SIZE FILE [SIZE FILE]...
//
// writes a SIZE x SIZE PNG to each FILE, making its folders as needed.
#include <cairo.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/Error.h"
#include "testcard/CardIcon.h"

namespace zv {
namespace {

// Icons larger than this would only show the frame's pixels bigger.
constexpr int kMaxIconSizePx = 1024;

void WriteIcon(const CardIcon& icon, int sizePx, const std::filesystem::path& file) {
  const CairoSurface picture = icon.Draw(sizePx);
  std::error_code error;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
  if (error) throw Exception(file.parent_path().string() + ": " + error.message());
  const cairo_status_t status = cairo_surface_write_to_png(picture.Get(), file.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    throw Exception(file.string() + ": " + cairo_status_to_string(status));
  }
}

bool ParseSize(std::string_view text, int& sizePx) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), sizePx);
  return result.ec == std::errc{} && result.ptr == text.data() + text.size() && sizePx > 0 &&
         sizePx <= kMaxIconSizePx;
}

int Run(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: %s SIZE FILE [SIZE FILE]...\n", argc > 0 ? argv[0] : "");
    return 2;
  }
  const CardIcon icon;
  for (int i = 1; i + 1 < argc; i += 2) {
    int sizePx = 0;
    if (!ParseSize(argv[i], sizePx)) {
      std::fprintf(stderr, "%s: not an icon size (1 to %d)\n", argv[i], kMaxIconSizePx);
      return 2;
    }
    WriteIcon(icon, sizePx, argv[i + 1]);
  }
  return 0;
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  try {
    return zv::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zv_make_icon: %s\n", error.what());
    return 1;
  }
}
