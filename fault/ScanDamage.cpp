#include "fault/ScanDamage.h"

namespace zv {

namespace {

constexpr std::uint8_t kMarkerByte = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;

}  // namespace

std::optional<ScanRange> FindScanRange(const std::vector<std::uint8_t>& file) {
  if (file.size() < 4 || file[0] != kMarkerByte || file[1] != kStartOfImage) return std::nullopt;
  if (file[file.size() - 2] != kMarkerByte || file[file.size() - 1] != kEndOfImage) {
    return std::nullopt;
  }
  // Each segment before the scan is a marker and a big-endian length that counts itself.
  std::size_t at = 2;
  while (at + 4 <= file.size()) {
    if (file[at] != kMarkerByte) return std::nullopt;
    const std::uint8_t marker = file[at + 1];
    const std::size_t length = (std::size_t{file[at + 2]} << 8) | file[at + 3];
    if (length < 2) return std::nullopt;
    const std::size_t next = at + 2 + length;
    if (next > file.size() - 2) return std::nullopt;
    if (marker == kStartOfScan) return ScanRange{next, file.size() - 2};
    at = next;
  }
  return std::nullopt;
}

int CorruptScan(std::vector<std::uint8_t>& file, FaultRandom& random, int count) {
  const std::optional<ScanRange> scan = FindScanRange(file);
  if (!scan || scan->end <= scan->begin) return 0;
  const std::size_t length = scan->end - scan->begin;
  int changed = 0;
  // Each try picks a byte; a 0xFF or the byte after one is passed over, so a try may change
  // nothing.
  for (int attempt = 0; attempt < count; ++attempt) {
    // Both numbers are drawn whether or not the byte is taken, so that the choices after
    // this frame do not depend on what it shows.
    const std::size_t at = scan->begin + random.Below(length);
    auto value = static_cast<std::uint8_t>(random.Below(kMarkerByte - 1));
    if (file[at] == kMarkerByte || file[at - 1] == kMarkerByte) continue;
    // Any other value than the byte's own and 0xFF: 0 to 0xFE, less the one it has.
    if (value >= file[at]) ++value;
    file[at] = value;
    ++changed;
  }
  return changed;
}

std::size_t TruncatedSize(std::size_t size, FaultRandom& random) {
  return 1 + static_cast<std::size_t>(random.Below(size - 1));
}

}  // namespace zv
