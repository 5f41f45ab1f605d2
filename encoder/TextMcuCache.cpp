#include "encoder/TextMcuCache.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/Constants.h"
#include "encoder/ForwardDct.h"

namespace zv {

namespace {

// An entry's words: its hash, its code's DC values and length, its shape, then its pixels and
// its bits.
constexpr std::size_t kHashWord = 0;
constexpr std::size_t kCodeWord = 1;
constexpr std::size_t kShapeWord = 2;
constexpr std::size_t kPixelsWord = 3;
constexpr std::size_t kPixelWords = kMcuPixels / sizeof(std::uint64_t);
constexpr std::size_t kBitsWord = kPixelsWord + kPixelWords;
// The smallest entry, with one word of bits, and the most its slots can take with a table at
// most four times as many slots as entries: what a generation's room is divided by.
constexpr std::size_t kSmallestEntryBytes = (kBitsWord + 1) * sizeof(std::uint64_t);
constexpr std::size_t kMostSlotBytesPerEntry = 4 * sizeof(std::uint32_t);

std::uint64_t PackShape(const McuShape& shape) {
  return static_cast<std::uint64_t>(shape.pixelColumns) |
         static_cast<std::uint64_t>(shape.pixelRows) << 8 |
         static_cast<std::uint64_t>(shape.blockColumns) << 16 |
         static_cast<std::uint64_t>(shape.blockRows) << 24;
}

std::uint64_t PackCode(const McuCode& code) {
  return static_cast<std::uint64_t>(code.bitCount) |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(code.firstDc)) << 32 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(code.lastDc)) << 48;
}

McuCode UnpackCode(std::uint64_t packed, std::uint32_t firstWord) {
  McuCode code;
  code.bitCount = static_cast<std::uint32_t>(packed);
  code.firstDc = static_cast<std::int16_t>(static_cast<std::uint16_t>(packed >> 32));
  code.lastDc = static_cast<std::int16_t>(static_cast<std::uint16_t>(packed >> 48));
  code.firstWord = firstWord;
  return code;
}

std::size_t WordsOf(const McuCode& code) { return (code.bitCount + 63) / 64; }

// A hash of the pixels and the shape. Two lanes of multiply and rotate, so that the products
// overlap and every bit of every word reaches the low bits the slots are picked by; then
// MurmurHash3's finaliser. Its quality only decides how often a lookup compares pixels in vain.
std::uint64_t HashMcu(const std::uint8_t* pixels, std::uint64_t shape) {
  constexpr std::uint64_t kOdd1 = 0x9E3779B97F4A7C15ull;
  constexpr std::uint64_t kOdd2 = 0xC2B2AE3D27D4EB4Full;
  std::uint64_t a = shape ^ kOdd2;
  std::uint64_t b = kOdd1;
  for (std::size_t i = 0; i < kPixelWords; i += 2) {
    std::uint64_t first;
    std::uint64_t second;
    std::memcpy(&first, pixels + i * sizeof first, sizeof first);
    std::memcpy(&second, pixels + (i + 1) * sizeof second, sizeof second);
    a = std::rotl((a ^ first) * kOdd1, 31);
    b = std::rotl((b ^ second) * kOdd2, 29);
  }
  std::uint64_t hash = a ^ std::rotl(b, 17);
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  hash ^= hash >> 33;
  return hash;
}

std::size_t ShardOf(std::uint64_t hash, std::size_t shardCount) {
  // The slots are picked by the low bits; the shard by the high ones.
  return static_cast<std::size_t>(hash >> 32) % shardCount;
}

}  // namespace

void TextMcuCache::Generation::Clear() {
  words.clear();
  std::fill(slots.begin(), slots.end(), 0);
  entries = 0;
}

const std::uint64_t* TextMcuCache::Generation::Find(std::uint64_t hash, std::uint64_t shape,
                                                    const std::uint8_t* pixels) const {
  if (entries == 0) return nullptr;
  const std::size_t mask = slots.size() - 1;
  // At most half the slots are taken, so the probe ends at an empty one.
  for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t taken = slots[slot];
    if (taken == 0) return nullptr;
    const std::uint64_t* entry = words.data() + (taken - 1);
    if (entry[kHashWord] == hash && entry[kShapeWord] == shape &&
        std::memcmp(entry + kPixelsWord, pixels, kMcuPixels) == 0) {
      return entry;
    }
  }
}

TextMcuCache::TextMcuCache(const JpegTables& tables, std::size_t budgetBytes) : tables_(tables) {
  const std::size_t generationBytes = budgetBytes / (2 * kShardCount);
  const std::size_t entries =
      std::max<std::size_t>(1, generationBytes / (kSmallestEntryBytes + kMostSlotBytesPerEntry));
  generationSlots_ = std::bit_ceil(2 * entries);
  const std::size_t slotBytes = generationSlots_ * sizeof(std::uint32_t);
  generationWords_ = generationBytes > slotBytes ? (generationBytes - slotBytes) / 8 : 0;
}

McuCode TextMcuCache::Code(const std::uint8_t* pixels, const McuShape& shape, BitStore& store) {
  // An MCU of one grey is coded faster than it is hashed.
  if (IsUniform(pixels, kMcuSizePx)) {
    return EncodeMcu(tables_, pixels, kMcuSizePx, shape, store);
  }
  const std::uint64_t packedShape = PackShape(shape);
  const std::uint64_t hash = HashMcu(pixels, packedShape);
  Shard& shard = shards_[ShardOf(hash, kShardCount)];
  std::vector<std::uint64_t>& out = store.Storage();
  {
    const std::lock_guard<std::mutex> guard(shard.lock);
    bool older = false;
    const std::uint64_t* entry = shard.newer.Find(hash, packedShape, pixels);
    if (entry == nullptr) {
      entry = shard.older.Find(hash, packedShape, pixels);
      older = entry != nullptr;
    }
    if (entry != nullptr) {
      ++shard.hits;
      const McuCode code = UnpackCode(entry[kCodeWord], static_cast<std::uint32_t>(out.size()));
      out.insert(out.end(), entry + kBitsWord, entry + kBitsWord + WordsOf(code));
      // An entry still in use moves to the newer generation, so that it outlives the older.
      // It is copied from the store: making room may drop the generation it was found in.
      if (older) Keep(shard, hash, packedShape, pixels, code, out.data() + code.firstWord);
      return code;
    }
    ++shard.misses;
  }
  // Coded without the lock: it takes far longer than a lookup, and other MCUs must not wait.
  const McuCode code = EncodeMcu(tables_, pixels, kMcuSizePx, shape, store);
  const std::lock_guard<std::mutex> guard(shard.lock);
  // Another connection may have kept the same MCU meanwhile.
  if (shard.newer.Find(hash, packedShape, pixels) == nullptr) {
    Keep(shard, hash, packedShape, pixels, code, out.data() + code.firstWord);
  }
  return code;
}

void TextMcuCache::Keep(Shard& shard, std::uint64_t hash, std::uint64_t shape,
                        const std::uint8_t* pixels, const McuCode& code,
                        const std::uint64_t* bits) const {
  const std::size_t size = kBitsWord + WordsOf(code);
  if (size > generationWords_) return;
  Generation* newer = &shard.newer;
  if (newer->words.size() + size > generationWords_ ||
      2 * (newer->entries + 1) > generationSlots_) {
    std::swap(shard.newer, shard.older);
    shard.newer.Clear();
    ++shard.drops;
  }
  if (newer->slots.empty()) {
    // A generation takes its memory when it is first used, all of it at once, so that a format
    // whose texts are never coded costs nothing and a full one no more than its room.
    newer->slots.assign(generationSlots_, 0);
    newer->words.reserve(generationWords_);
  }
  const auto first = static_cast<std::uint32_t>(newer->words.size());
  newer->words.push_back(hash);
  newer->words.push_back(PackCode(code));
  newer->words.push_back(shape);
  const std::size_t pixelsAt = newer->words.size();
  newer->words.resize(pixelsAt + kPixelWords);
  std::memcpy(newer->words.data() + pixelsAt, pixels, kMcuPixels);
  newer->words.insert(newer->words.end(), bits, bits + WordsOf(code));
  const std::size_t mask = generationSlots_ - 1;
  std::size_t slot = static_cast<std::size_t>(hash) & mask;
  while (newer->slots[slot] != 0) slot = (slot + 1) & mask;
  newer->slots[slot] = first + 1;
  ++newer->entries;
}

TextMcuCache::Counts TextMcuCache::Totals() const {
  Counts counts;
  for (const Shard& shard : shards_) {
    const std::lock_guard<std::mutex> guard(shard.lock);
    counts.hits += shard.hits;
    counts.misses += shard.misses;
    counts.drops += shard.drops;
    for (const Generation* generation : {&shard.newer, &shard.older}) {
      counts.entries += generation->entries;
      counts.bytes += generation->words.capacity() * sizeof(std::uint64_t) +
                      generation->slots.size() * sizeof(std::uint32_t);
    }
  }
  return counts;
}

}  // namespace zv
