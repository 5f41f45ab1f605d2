#include "fuzz/PieceSplit.h"

#include <algorithm>

namespace zv {
namespace {

constexpr std::size_t kMaxSizeBytes = 7;
constexpr std::uint8_t kFirstLargeSize = 128;
constexpr std::size_t kLargeSizeStep = 64;

std::size_t PieceSize(std::uint8_t code, std::size_t left) {
  if (code == 0) return left;
  if (code < kFirstLargeSize) return code;
  return static_cast<std::size_t>(code - (kFirstLargeSize - 1)) * kLargeSizeStep;
}

}  // namespace

PieceSplit::PieceSplit(std::span<const std::uint8_t> input) {
  const auto chars = [](std::span<const std::uint8_t> bytes) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the same bytes, as text.
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  if (input.empty()) return;
  const std::size_t sizeCount = std::min<std::size_t>(input[0] & kMaxSizeBytes, input.size() - 1);
  const std::span<const std::uint8_t> sizes = input.subspan(1, sizeCount);
  sent_ = chars(input.subspan(1 + sizeCount));
  std::size_t offset = 0;
  for (std::size_t turn = 0; offset < sent_.size(); ++turn) {
    const std::size_t left = sent_.size() - offset;
    const std::size_t size = sizes.empty() ? left : PieceSize(sizes[turn % sizes.size()], left);
    pieces_.push_back(sent_.substr(offset, std::min(size, left)));
    offset += pieces_.back().size();
  }
}

}  // namespace zv
