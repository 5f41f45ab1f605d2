// Draws the Windows program's icon file (see testcard/CardIcon.h): the card's icon at each size
// Windows asks for, in one .ico.
//
//   zv_make_windows_icon FILE
//
// The Windows build cannot draw it itself (it has no Cairo), so the file it uses is kept in the
// sources, as packaging/windows/zembroview.ico, and made again with this tool when the icon
// changes; the Linux build's test package_windows_icon_current checks that it is up to date.
#include <array>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "core/Error.h"
#include "packaging/IcoFile.h"
#include "testcard/CardIcon.h"

namespace zv {
namespace {

// The sizes the Windows shell draws icons at, at the usual display scales, up to the large
// tiles of Explorer.
constexpr std::array<int, 6> kWindowsIconSizesPx = {16, 24, 32, 48, 64, 256};

void WriteIcoFile(const std::string& path) {
  const CardIcon icon;
  IcoFile file;
  for (const int sizePx : kWindowsIconSizesPx) file.Add(icon.Draw(sizePx));
  const std::string bytes = file.Bytes();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw Exception(path + ": cannot write the file");
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argc > 0 ? argv[0] : "zv_make_windows_icon");
    return 2;
  }
  try {
    zv::WriteIcoFile(argv[1]);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zv_make_windows_icon: %s\n", error.what());
    return 1;
  }
}
