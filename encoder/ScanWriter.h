// Writes a whole JPEG file from the codes of its MCUs, in raster order: the file libjpeg writes
// for the same pixels with the stream's settings, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "encoder/McuCode.h"

namespace zv {

class JpegTables;

class ScanWriter {
 public:
  // Appends the file's header (start of image up to the scan header) to `out`, which the writer
  // then keeps appending to until Finish. In between, `out` may hold room not yet written at
  // its end; only Finish leaves it exactly the file. The file is of the format `tables` were
  // made for, which must outlive the writing.
  void Begin(std::vector<std::uint8_t>& out, const JpegTables& tables);
  // The same for the 640 x 400, quality 90 frames. Throws Exception if their tables cannot be
  // made (see JpegTables::Get).
  void Begin(std::vector<std::uint8_t>& out);
  // Appends the next MCU: its first DC difference, then its stored bits, which start at word
  // `code.firstWord` of `words`, the words of the store that holds them (BitStore::Words()).
  void Add(const McuCode& code, const std::uint64_t* words);

  // An MCU's or a run's code with its bits, as Add takes them. A small value, made where the
  // code is read, so that many can be added with one call.
  struct Part {
    const std::uint64_t* bits = nullptr;  // the first word of its stored bits
    std::uint32_t bitCount = 0;
    std::int16_t firstDc = 0;
    std::int16_t lastDc = 0;
  };
  [[nodiscard]] static Part PartOf(const McuCode& code, const std::uint64_t* words) {
    return {words + code.firstWord, code.bitCount, code.firstDc, code.lastDc};
  }
  // Appends `count` parts in order, as as many calls of Add would, with the writer's state kept
  // in registers from one to the next: most parts of a frame are MCUs of a few bits.
  void Add(const Part* parts, std::size_t count);
  // Pads the last byte with one bits and appends the end-of-image marker.
  void Finish();

  // Where the writer is between two MCUs. A file whose MCUs are the same up to that point can
  // be written again from there: the bytes before it are the same, stuffing included.
  struct Mark {
    std::size_t position = 0;
    std::uint64_t accumulator = 0;
    int accumulatedBits = 0;
    int previousDc = 0;
  };
  [[nodiscard]] Mark Here() const {
    return {position_, accumulator_, accumulatedBits_, previousDc_};
  }
  // Goes on writing `out`, a file this writer wrote, from `mark`, taken while writing it; what
  // followed the mark is written anew, with the tables it was written with.
  void Resume(std::vector<std::uint8_t>& out, const Mark& mark, const JpegTables& tables);
  void Resume(std::vector<std::uint8_t>& out, const Mark& mark);

 private:
  // Makes room for `bytes` more bytes at the write position. Inline: it runs for every MCU.
  void Reserve(std::size_t bytes) {
    if (position_ + bytes > out_->size()) Grow(bytes);
  }
  void Grow(std::size_t bytes);

  const JpegTables* tables_ = nullptr;
  std::vector<std::uint8_t>* out_ = nullptr;
  std::size_t position_ = 0;       // where the next byte goes in *out_
  std::uint64_t accumulator_ = 0;  // bits not yet written, from the most significant one
  int accumulatedBits_ = 0;        // 0 to 63
  int previousDc_ = 0;
};

}  // namespace zv
