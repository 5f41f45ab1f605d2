// Rendering runs for every frame of every connection, so once the glyph atlas is made it must
// not allocate: this program replaces the global operator new to count what is allocated.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/Constants.h"
#include "testcard/CardGeometry.h"
#include "testcard/CardScene.h"
#include "testcard/DrawTestCard.h"
#include "testcard/TBitmap.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Out of line, so that the compiler does not pair the malloc and free inside them with the
// allocations of inlined callers and take them for mismatched.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace zv {
namespace {

TEST(RenderAllocationTest, ScenesWindowsAndWholeFramesAllocateNothing) {
  TBitmap bitmap(kFrameWidthPx, kFrameHeightPx);
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(kFrameWidthPx) * kFrameHeightPx);
  const GreyWindow whole{frame.data(), kFrameWidthPx, {0, 0, kFrameWidthPx, kFrameHeightPx}};
  std::array<std::uint8_t, 16 * 16> block{};
  // The first scene makes the glyph atlas, which allocates once.
  RenderCardScene(MakeCardScene(CardGeometry::Default(), 0, 1, 0), whole);

  const long before = allocations.load();
  // The longest texts too: the rate below 0 is the longest of all.
  for (std::uint32_t tick = 0; tick < 2000; tick += 97) {
    const auto number = static_cast<std::int32_t>(tick) - 1000;
    const CardScene scene = MakeCardScene(CardGeometry::Default(), tick, number, number * 1000);
    RenderCardScene(scene, whole);
    for (int top = 0; top < kFrameHeightPx; top += 16) {
      for (int left = 0; left < kFrameWidthPx; left += 16) {
        RenderCardScene(scene, {block.data(), 16, {left, top, left + 16, top + 16}});
      }
    }
    DrawTestCard(bitmap, 4294967295u - tick, -2147483647 - 1, -2147483647 - 1);
  }
  EXPECT_EQ(allocations.load() - before, 0);

  // The count does see allocations.
  const std::vector<int> some(3);
  EXPECT_GT(allocations.load() - before, 0);
}

}  // namespace
}  // namespace zv
