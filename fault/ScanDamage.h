// Damage done to a copy of a JPEG file for the corrupt and truncate faults. Pure functions of the
// bytes and the connection's random sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fault/FaultRandom.h"

namespace zv {

// Where a baseline JPEG's entropy-coded data lies: from just after the start-of-scan segment to
// the end-of-image marker. Nothing when the markers before it cannot be walked.
struct ScanRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};
std::optional<ScanRange> FindScanRange(const std::vector<std::uint8_t>& file);

// Changes up to `count` bytes of the entropy-coded data of `file` to other values, never to
// 0xFF, never a 0xFF itself nor the zero byte stuffed after one, so that every marker stays
// where it was and the file still parses: only what the decoder makes of the scan is damaged.
// Returns how many bytes changed (0 when the file has no scan to damage).
int CorruptScan(std::vector<std::uint8_t>& file, FaultRandom& random, int count);

// How many bytes of a file of `size` bytes (at least 2) a truncated part keeps: at least one,
// and always fewer than the whole.
std::size_t TruncatedSize(std::size_t size, FaultRandom& random);

}  // namespace zv
