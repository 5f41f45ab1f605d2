// Writes a whole JPEG file from the codes of its MCUs, in raster order: the file libjpeg writes
// for the same pixels with the stream's settings, byte for byte.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/McuCode.h"

namespace zv {

class ScanWriter {
 public:
  // Appends the file's header (start of image up to the scan header) to `out`, which the writer
  // then keeps appending to until Finish.
  void Begin(std::vector<std::uint8_t>& out);
  // Appends the next MCU: its first DC difference, then its stored bits from `words`.
  void Add(const McuCode& code, const std::uint64_t* words);
  // Pads the last byte with one bits and appends the end-of-image marker.
  void Finish();

 private:
  // Implementation state: the output, the bit accumulator, the previous MCU's last DC.
  std::vector<std::uint8_t>* out_ = nullptr;
  std::uint64_t accumulator_ = 0;
  int accumulatedBits_ = 0;
  int previousDc_ = 0;
};

}  // namespace zv
