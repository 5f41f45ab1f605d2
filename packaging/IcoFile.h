// A Windows icon file (.ico): the pictures of one icon at several sizes, from which Windows picks
// the one nearest to the size it draws. Windows' own layout is followed: the small sizes as
// 32-bit bitmaps, which every reader of the format takes, and the 256-pixel one as PNG, which
// Windows has read since Vista and which keeps that picture small.
#pragma once

#include <string>
#include <vector>

#include "testcard/cairo/CairoHandles.h"

namespace zv {

class IcoFile {
 public:
  // Adds one picture: a square RGB24 image surface of 1 to 256 pixels. Throws Exception for
  // any other surface, or if Cairo cannot write the PNG.
  void Add(const CairoSurface& picture);

  // The file's bytes: its directory, then the pictures in the order they were added.
  [[nodiscard]] std::string Bytes() const;

 private:
  struct Picture {
    int sizePx = 0;
    std::string data;
  };
  std::vector<Picture> pictures_;
};

}  // namespace zv
