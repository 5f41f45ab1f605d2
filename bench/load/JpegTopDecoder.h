// Decodes only the top of a JPEG file, as grey levels, with one libjpeg decompressor kept for
// every frame: the clock sits in the first rows, and decoding them alone costs a small part of
// decoding the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "bench/load/GreyRows.h"

namespace zv::load {

class JpegTopDecoder {
 public:
  // Throws zv::Exception if the library cannot create its decompressor.
  JpegTopDecoder();
  ~JpegTopDecoder();
  JpegTopDecoder(JpegTopDecoder&& other) noexcept;
  JpegTopDecoder& operator=(JpegTopDecoder&& other) noexcept;
  JpegTopDecoder(const JpegTopDecoder&) = delete;
  JpegTopDecoder& operator=(const JpegTopDecoder&) = delete;

  // Decodes rows 0 to `rows` - 1 of `jpeg`, at least the columns `left` to `right` - 1 (the
  // library widens the band to whole blocks), into `out`, with the image's size. False if the
  // library fails or the image is smaller than that.
  bool Decode(std::span<const std::uint8_t> jpeg, int rows, int left, int right, GreyRows& out);

 private:
  struct State;
  // The library keeps pointers into the state, so it lives at a fixed address on the heap.
  std::unique_ptr<State> state_;
};

}  // namespace zv::load
