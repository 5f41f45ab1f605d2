// Grey frames of the stream's size, compressed both ways: by libjpeg as the program does it, and
// MCU by MCU with the MCU coder and the scan writer.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Constants.h"
#include "encoder/BitStore.h"
#include "encoder/McuCode.h"

namespace zv::test {

inline constexpr int kMcuPx = 16;
inline constexpr int kMcuColumns = kFrameWidthPx / kMcuPx;
inline constexpr int kMcuRows = kFrameHeightPx / kMcuPx;
inline constexpr int kMcuCount = kMcuColumns * kMcuRows;

// One byte per pixel, 0 black to 255 white, rows of kFrameWidthPx from the top.
class GreyFrame {
 public:
  explicit GreyFrame(std::uint8_t fill = 0)
      : pixels_(static_cast<std::size_t>(kFrameWidthPx) * kFrameHeightPx, fill) {}

  [[nodiscard]] std::uint8_t& At(int x, int y) {
    return pixels_[static_cast<std::size_t>(y) * kFrameWidthPx + static_cast<std::size_t>(x)];
  }
  [[nodiscard]] std::uint8_t At(int x, int y) const {
    return pixels_[static_cast<std::size_t>(y) * kFrameWidthPx + static_cast<std::size_t>(x)];
  }
  // The top-left pixel of MCU `index`, counted in raster order.
  [[nodiscard]] const std::uint8_t* Mcu(int index) const {
    return &pixels_[static_cast<std::size_t>(index / kMcuColumns) * kMcuPx * kFrameWidthPx +
                    static_cast<std::size_t>(index % kMcuColumns) * kMcuPx];
  }
  // True when MCU `index` has the same pixels in both frames.
  [[nodiscard]] bool SameMcu(const GreyFrame& other, int index) const;
  [[nodiscard]] const std::vector<std::uint8_t>& Pixels() const { return pixels_; }

 private:
  std::vector<std::uint8_t> pixels_;
};

// The frame as the program's bitmaps hold it: blue, green, red, unused, all three the grey.
std::vector<std::uint8_t> ToBgrx(const GreyFrame& frame);

// The file libjpeg writes for the frame through JpegCompressor, the program's own path.
std::vector<std::uint8_t> CompressWithLibjpeg(const GreyFrame& frame);

// The codes of every MCU of a frame, in raster order, and the store that holds their bits.
struct CodedFrame {
  BitStore store;
  std::vector<McuCode> codes;
};

CodedFrame EncodeFrame(const GreyFrame& frame);

// The file the scan writer makes from the codes, in raster order.
std::vector<std::uint8_t> AssembleFile(const std::vector<McuCode>& codes, const BitStore& store);

}  // namespace zv::test
