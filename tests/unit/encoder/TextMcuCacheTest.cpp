// The shared cache of the texts' MCU codes gives every MCU the code the coder makes of its
// pixels, whether it finds one or codes it, after its generations are dropped, for MCUs of every
// shape at a frame's edges, and for threads looking up and adding at once. Codes handed out in
// shared blocks are the same block for the same pixels, and stay the coder's after the cache
// dropped them.
#include "encoder/TextMcuCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/Constants.h"
#include "encoder/ForwardDct.h"
#include "encoder/FrameFormat.h"
#include "encoder/JpegTables.h"
#include "encoder/McuEncoder.h"
#include "encoder/McuLayout.h"
#include "testcard/CardGeometry.h"
#include "testcard/CardScene.h"

namespace zv {
namespace {

// The pixels of one MCU of a card's frame, padded past the frame as the coder is given them.
struct McuPixels {
  std::vector<std::uint8_t> pixels;
  McuShape shape;
};

// The MCUs of the texts' fields of `frames` frames of `format`, the clock advancing by `stepMs`
// and the frame number by one each frame: the MCUs a connection's encoder looks up.
std::vector<McuPixels> FieldMcus(const FrameFormat& format, int frames, std::uint32_t stepMs) {
  const CardGeometry& geometry = CardGeometry::For(format.size);
  const McuLayout layout(geometry);
  std::vector<McuPixels> mcus;
  for (int f = 0; f < frames; ++f) {
    const CardScene scene =
        MakeCardScene(geometry, 77000 + stepMs * static_cast<std::uint32_t>(f), 1990 + f, 1000 * f);
    for (const McuRect* rect :
         {&layout.FrameNumberField(), &layout.ClockField(), &layout.RateField()}) {
      for (int i = 0; i < rect->Count(); ++i) {
        const int index = layout.McuIndex(*rect, i);
        McuPixels mcu{std::vector<std::uint8_t>(kMcuPixels), layout.Shape(index)};
        RenderCardScene(scene, GreyWindow{mcu.pixels.data(), kMcuSizePx, layout.Box(index)});
        PadMcuEdges(mcu.pixels.data(), kMcuSizePx, mcu.shape);
        mcus.push_back(std::move(mcu));
      }
    }
  }
  return mcus;
}

// Whether the cache's code of `mcu` is the coder's: the same DC values, length and bits.
::testing::AssertionResult CodesAsTheCoderDoes(TextMcuCache& cache, const JpegTables& tables,
                                               const McuPixels& mcu) {
  BitStore cached;
  // Something in the store before, so that the code must say where its bits start.
  cached.Storage().assign(3, 0x0123456789ABCDEFu);
  BitStore coded;
  const McuCode got = cache.Code(mcu.pixels.data(), mcu.shape, cached);
  const McuCode want = EncodeMcu(tables, mcu.pixels.data(), kMcuSizePx, mcu.shape, coded);
  if (got.firstWord != 3 || cached.WordCount() != 3 + coded.WordCount()) {
    return ::testing::AssertionFailure() << "the code is not appended to the store";
  }
  if (got.firstDc != want.firstDc || got.lastDc != want.lastDc || got.bitCount != want.bitCount ||
      !std::equal(coded.Words(), coded.Words() + coded.WordCount(), cached.Words() + 3)) {
    return ::testing::AssertionFailure() << "another code than the coder's";
  }
  return ::testing::AssertionSuccess();
}

// Whether `shared` holds the coder's code of `mcu`: the same DC values, length and bits.
::testing::AssertionResult IsTheCodersCode(const JpegTables& tables, const McuPixels& mcu,
                                           const SharedMcuCode& shared) {
  BitStore coded;
  const McuCode want = EncodeMcu(tables, mcu.pixels.data(), kMcuSizePx, mcu.shape, coded);
  if (shared.bits == nullptr) return ::testing::AssertionFailure() << "no block";
  const std::uint64_t* bits = shared.bits.get() + shared.code.firstWord;
  if (shared.code.firstDc != want.firstDc || shared.code.lastDc != want.lastDc ||
      shared.code.bitCount != want.bitCount ||
      !std::equal(coded.Words(), coded.Words() + coded.WordCount(), bits)) {
    return ::testing::AssertionFailure() << "another code than the coder's";
  }
  return ::testing::AssertionSuccess();
}

TEST(TextMcuCacheTest, MostOfAStreamsMcusAreFoundAndAllAreTheCodersOwn) {
  const FrameFormat format;
  const JpegTables tables = JpegTables::Make(format);
  TextMcuCache cache(tables, kTextMcuCacheBudgetBytes);
  const std::vector<McuPixels> mcus = FieldMcus(format, 60, 40);
  for (std::size_t i = 0; i < mcus.size(); ++i) {
    ASSERT_TRUE(CodesAsTheCoderDoes(cache, tables, mcus[i])) << "MCU " << i;
  }
  const TextMcuCache::Counts counts = cache.Totals();
  // Most MCUs of the fields are plain ground, coded without a lookup; the digits come back.
  EXPECT_GT(counts.hits, counts.misses);
  EXPECT_EQ(counts.drops, 0u);
  EXPECT_EQ(counts.entries, counts.misses);
  EXPECT_LE(counts.bytes, kTextMcuCacheBudgetBytes);
}

// A cache with room for a few entries per shard drops its generations again and again; what it
// gives after that is still the coder's, and it stays within its budget.
TEST(TextMcuCacheTest, AfterGenerationsAreDroppedCodesAreStillTheCoders) {
  const FrameFormat format;
  const JpegTables tables = JpegTables::Make(format);
  constexpr std::size_t kSmallBudgetBytes = 128 * 1024;
  TextMcuCache cache(tables, kSmallBudgetBytes);
  const std::vector<McuPixels> mcus = FieldMcus(format, 200, 37);
  // Each MCU twice, far apart and close together, so that some are found in either generation
  // and some only after their generation went.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < mcus.size(); ++i) {
      ASSERT_TRUE(CodesAsTheCoderDoes(cache, tables, mcus[i])) << "pass " << pass << ", MCU " << i;
      ASSERT_TRUE(CodesAsTheCoderDoes(cache, tables, mcus[i])) << "again, MCU " << i;
    }
  }
  const TextMcuCache::Counts counts = cache.Totals();
  EXPECT_GT(counts.drops, 0u);
  EXPECT_GT(counts.hits, 0u);
  EXPECT_LE(counts.bytes, kSmallBudgetBytes);
}

// At the right and bottom edges of a frame that is not a whole number of MCUs, MCUs of the same
// pixels but another shape are coded differently: each shape gets its own code.
TEST(TextMcuCacheTest, TheSamePixelsInMcusOfAnotherShapeGetTheirOwnCodes) {
  const FrameFormat format{{641, 401}, 90};
  const JpegTables tables = JpegTables::Make(format);
  TextMcuCache cache(tables, kTextMcuCacheBudgetBytes);
  const std::vector<McuPixels> mcus = FieldMcus(format, 3, 1000);
  int shapes = 0;
  for (const McuPixels& mcu : mcus) {
    for (const int columns : {1, 7, 8, 9, 16}) {
      for (const int rows : {1, 8, 9, 16}) {
        // The pixels padded for this shape, coded as the shape and as a whole MCU: the same
        // pixels, two codes.
        McuPixels other = mcu;
        other.shape = {columns, rows, columns > 8 ? 2 : 1, rows > 8 ? 2 : 1};
        PadMcuEdges(other.pixels.data(), kMcuSizePx, other.shape);
        McuPixels whole = other;
        whole.shape = McuShape{};
        ASSERT_TRUE(CodesAsTheCoderDoes(cache, tables, other)) << columns << " x " << rows;
        ASSERT_TRUE(CodesAsTheCoderDoes(cache, tables, whole)) << columns << " x " << rows;
        ASSERT_TRUE(CodesAsTheCoderDoes(cache, tables, other)) << columns << " x " << rows;
        ++shapes;
      }
    }
  }
  // The layout's own edge shapes, one after the other with the whole ones.
  for (const McuPixels& mcu : mcus) ASSERT_TRUE(CodesAsTheCoderDoes(cache, tables, mcu));
  EXPECT_GT(shapes, 0);
  EXPECT_GT(cache.Totals().hits, 0u);
}

// Threads that look up and add the same MCUs at once, in different orders, each get the coder's
// codes, from a cache small enough that generations are dropped while they run.
TEST(TextMcuCacheTest, ThreadsSharingTheCacheGetTheCodersCodes) {
  const FrameFormat format;
  const JpegTables tables = JpegTables::Make(format);
  TextMcuCache cache(tables, 256 * 1024);
  const std::vector<McuPixels> mcus = FieldMcus(format, 80, 13);
  constexpr int kThreads = 4;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &cache, &tables, &mcus, &wrong] {
      // Each thread starts at its own place and walks the MCUs forwards or backwards.
      const std::size_t count = mcus.size();
      for (std::size_t n = 0; n < count; ++n) {
        const std::size_t step = (static_cast<std::size_t>(t) * count / kThreads + n) % count;
        const std::size_t i = t % 2 == 0 ? step : count - 1 - step;
        if (!CodesAsTheCoderDoes(cache, tables, mcus[i])) ++wrong[static_cast<std::size_t>(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << t;
  const TextMcuCache::Counts counts = cache.Totals();
  EXPECT_GT(counts.hits, 0u);
  EXPECT_GT(counts.drops, 0u);
}

// A connection holds the blocks of the MCUs it shows for as long as it shows them. The same
// pixels asked for again give the very block the cache holds, so that connections share it;
// blocks held while the cache drops their entries, by threads that look up and add at once, keep
// the coder's bits.
TEST(TextMcuCacheTest, SharedBlocksAreSharedAndOutliveTheEntriesDropped) {
  const FrameFormat format;
  const JpegTables tables = JpegTables::Make(format);
  const std::vector<McuPixels> mcus = FieldMcus(format, 120, 29);
  {
    TextMcuCache cache(tables, kTextMcuCacheBudgetBytes);
    BitStore scratch;
    int shared = 0;
    for (const McuPixels& mcu : mcus) {
      const SharedMcuCode first = cache.Share(mcu.pixels.data(), mcu.shape, scratch);
      const SharedMcuCode again = cache.Share(mcu.pixels.data(), mcu.shape, scratch);
      ASSERT_TRUE(IsTheCodersCode(tables, mcu, first));
      ASSERT_TRUE(IsTheCodersCode(tables, mcu, again));
      // MCUs of one grey are coded without a lookup, each in a block of its own.
      if (IsUniform(mcu.pixels.data(), kMcuSizePx)) continue;
      ASSERT_EQ(first.bits, again.bits);
      ++shared;
    }
    EXPECT_GT(shared, 0);
  }
  TextMcuCache cache(tables, 128 * 1024);
  constexpr int kThreads = 3;
  std::vector<std::vector<SharedMcuCode>> held(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &cache, &mcus, &held] {
      BitStore scratch;
      std::vector<SharedMcuCode>& mine = held[static_cast<std::size_t>(t)];
      const std::size_t count = mcus.size();
      for (std::size_t n = 0; n < count; ++n) {
        const McuPixels& mcu = mcus[(static_cast<std::size_t>(t) * count / kThreads + n) % count];
        mine.push_back(cache.Share(mcu.pixels.data(), mcu.shape, scratch));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_GT(cache.Totals().drops, 0u);
  for (int t = 0; t < kThreads; ++t) {
    const std::size_t count = mcus.size();
    for (std::size_t n = 0; n < count; ++n) {
      const McuPixels& mcu = mcus[(static_cast<std::size_t>(t) * count / kThreads + n) % count];
      ASSERT_TRUE(IsTheCodersCode(tables, mcu, held[static_cast<std::size_t>(t)][n]))
          << "thread " << t << ", MCU " << n;
    }
  }
}

}  // namespace
}  // namespace zv
