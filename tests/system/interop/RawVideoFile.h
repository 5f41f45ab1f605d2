// A file of raw video frames written back to back by a client such as ffmpeg or GStreamer,
// read one frame at a time so that a long run need not sit in memory whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>

#include "testcard/FrameSize.h"
#include "tests/support/JpegFile.h"

namespace zv::test {

enum class RawPixelFormat {
  Rgb24,            // three bytes per pixel: red, green, blue
  Rgb24PaddedRows,  // the same, each row padded to a multiple of four bytes, as GStreamer has it
  Yuv420FullRange   // planar Y, then Cb and Cr at half width and height rounded up, JPEG's
                    // full range
};

class RawVideoFile {
 public:
  RawVideoFile(const std::filesystem::path& path, RawPixelFormat format, int width, int height);

  [[nodiscard]] bool Opened() const { return opened_; }
  [[nodiscard]] FrameSize Size() const { return {width_, height_}; }
  [[nodiscard]] std::size_t FrameBytes() const { return frameBytes_; }
  // Whole frames in the file, and whether the file ends on a frame's end.
  [[nodiscard]] std::size_t FrameCount() const { return fileBytes_ / frameBytes_; }
  [[nodiscard]] bool EndsOnAFrame() const { return fileBytes_ % frameBytes_ == 0; }

  // Frame `index` from 0, as RGB; `ok` is false if it cannot be read.
  DecodedImage Frame(std::size_t index);

 private:
  RawPixelFormat format_;
  int width_;
  int height_;
  std::size_t frameBytes_;
  std::size_t fileBytes_ = 0;
  bool opened_ = false;
  std::ifstream in_;
};

}  // namespace zv::test
