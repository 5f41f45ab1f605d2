// The quantised luminance coefficients of a stream frame's file, as libjpeg reads them back
// without decoding the pixels: what a coder of the frame must have put into the file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::test {

using Block = std::array<std::int16_t, 64>;  // in row order

struct LumaCoefficients {
  bool ok = false;
  std::string error;
  // For each 16 x 16 MCU in raster order, its four luminance blocks in the order they are coded:
  // top left, top right, bottom left, bottom right.
  std::vector<std::array<Block, 4>> mcus;
};

// Reads a file of the stream's frame size whose luminance is sampled 2x2.
LumaCoefficients ReadLumaCoefficients(const std::vector<std::uint8_t>& file);

}  // namespace zv::test
