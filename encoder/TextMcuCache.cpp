#include "encoder/TextMcuCache.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/Constants.h"
#include "encoder/ForwardDct.h"

namespace zv {

namespace {

constexpr std::size_t kPixelWords = kMcuPixels / sizeof(std::uint64_t);
// The most its slots can take per entry, with a table at most four times as many slots as
// entries.
constexpr std::size_t kMostSlotBytesPerEntry = 4 * sizeof(std::uint32_t);
// What a block takes besides its bits: its count of owners and the allocator's own words.
constexpr std::size_t kBlockOverheadBytes = 32;
// A text MCU's block as a generation's room is planned: most codes of the texts' MCUs take a
// few hundred bits. A generation of larger blocks is full sooner, with fewer entries.
constexpr std::size_t kPlannedBlockBytes = 128;

std::uint64_t PackShape(const McuShape& shape) {
  return static_cast<std::uint64_t>(shape.pixelColumns) |
         static_cast<std::uint64_t>(shape.pixelRows) << 8 |
         static_cast<std::uint64_t>(shape.blockColumns) << 16 |
         static_cast<std::uint64_t>(shape.blockRows) << 24;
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

std::size_t BlockBytes(const McuCode& code) {
  return WordsOf(code) * sizeof(std::uint64_t) + kBlockOverheadBytes;
}

// The code `code` in `store`, in a block of its own.
SharedMcuCode InBlock(const McuCode& code, const BitStore& store) {
  const std::size_t words = WordsOf(code);
  std::shared_ptr<std::uint64_t[]> block = std::make_shared_for_overwrite<std::uint64_t[]>(words);
  const std::uint64_t* from = store.Words() + code.firstWord;
  std::copy(from, from + words, block.get());
  SharedMcuCode shared{code, std::move(block)};
  shared.code.firstWord = 0;
  return shared;
}

}  // namespace

void TextMcuCache::Generation::Clear() {
  entries.clear();
  std::fill(slots.begin(), slots.end(), 0);
  blockBytes = 0;
}

const TextMcuCache::Entry* TextMcuCache::Generation::Find(std::uint64_t hash, std::uint64_t shape,
                                                          const std::uint8_t* pixels) const {
  if (entries.empty()) return nullptr;
  const std::size_t mask = slots.size() - 1;
  // At most half the slots are taken, so the probe ends at an empty one.
  for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t taken = slots[slot];
    if (taken == 0) return nullptr;
    const Entry& entry = entries[taken - 1];
    if (entry.hash == hash && entry.shape == shape &&
        std::memcmp(entry.pixels.data(), pixels, kMcuPixels) == 0) {
      return &entry;
    }
  }
}

TextMcuCache::TextMcuCache(const JpegTables& tables, std::size_t budgetBytes) : tables_(tables) {
  const std::size_t generationBytes = budgetBytes / (2 * kShardCount);
  generationEntries_ = std::max<std::size_t>(
      1, generationBytes / (sizeof(Entry) + kMostSlotBytesPerEntry + kPlannedBlockBytes));
  generationSlots_ = std::bit_ceil(2 * generationEntries_);
  const std::size_t fixedBytes =
      generationEntries_ * sizeof(Entry) + generationSlots_ * sizeof(std::uint32_t);
  generationBlockBytes_ = generationBytes > fixedBytes ? generationBytes - fixedBytes : 0;
}

McuCode TextMcuCache::Code(const std::uint8_t* pixels, const McuShape& shape, BitStore& store) {
  BitStore scratch;
  const SharedMcuCode shared = Share(pixels, shape, scratch);
  std::vector<std::uint64_t>& out = store.Storage();
  McuCode code = shared.code;
  code.firstWord = static_cast<std::uint32_t>(out.size());
  const std::uint64_t* bits = shared.bits.get() + shared.code.firstWord;
  out.insert(out.end(), bits, bits + WordsOf(code));
  return code;
}

SharedMcuCode TextMcuCache::Share(const std::uint8_t* pixels, const McuShape& shape,
                                  BitStore& scratch) {
  scratch.Clear();
  // An MCU of one grey is coded faster than it is hashed.
  if (IsUniform(pixels, kMcuSizePx)) {
    return InBlock(EncodeMcu(tables_, pixels, kMcuSizePx, shape, scratch), scratch);
  }
  const std::uint64_t packedShape = PackShape(shape);
  const std::uint64_t hash = HashMcu(pixels, packedShape);
  Shard& shard = shards_[ShardOf(hash, kShardCount)];
  {
    const std::shared_lock<std::shared_mutex> guard(shard.lock);
    if (const Entry* entry = shard.newer.Find(hash, packedShape, pixels)) {
      shard.hits.fetch_add(1, std::memory_order_relaxed);
      return entry->code;
    }
  }
  {
    const std::lock_guard<std::shared_mutex> guard(shard.lock);
    // Looked up again: the generations may have changed while no lock was held.
    if (const Entry* entry = shard.newer.Find(hash, packedShape, pixels)) {
      shard.hits.fetch_add(1, std::memory_order_relaxed);
      return entry->code;
    }
    if (const Entry* entry = shard.older.Find(hash, packedShape, pixels)) {
      shard.hits.fetch_add(1, std::memory_order_relaxed);
      // Copied before Keep: making room may drop the generation it was found in.
      SharedMcuCode found = entry->code;
      // An entry still in use moves to the newer generation, so that it outlives the older.
      Keep(shard, hash, packedShape, pixels, found);
      return found;
    }
    ++shard.misses;
  }
  // Coded without the lock: it takes far longer than a lookup, and other MCUs must not wait.
  SharedMcuCode made = InBlock(EncodeMcu(tables_, pixels, kMcuSizePx, shape, scratch), scratch);
  const std::lock_guard<std::shared_mutex> guard(shard.lock);
  // Another connection may have kept the same MCU meanwhile: its block is the one to share.
  if (const Entry* kept = shard.newer.Find(hash, packedShape, pixels)) return kept->code;
  Keep(shard, hash, packedShape, pixels, made);
  return made;
}

void TextMcuCache::Keep(Shard& shard, std::uint64_t hash, std::uint64_t shape,
                        const std::uint8_t* pixels, const SharedMcuCode& code) const {
  const std::size_t bytes = BlockBytes(code.code);
  if (bytes > generationBlockBytes_) return;
  Generation* newer = &shard.newer;
  if (newer->entries.size() + 1 > generationEntries_ ||
      newer->blockBytes + bytes > generationBlockBytes_) {
    std::swap(shard.newer, shard.older);
    shard.newer.Clear();
    ++shard.drops;
  }
  if (newer->slots.empty()) {
    // A generation takes its memory when it is first used, all of it at once, so that a format
    // whose texts are never coded costs nothing and a full one no more than its room.
    newer->slots.assign(generationSlots_, 0);
    newer->entries.reserve(generationEntries_);
  }
  Entry& entry = newer->entries.emplace_back();
  entry.hash = hash;
  entry.shape = shape;
  std::memcpy(entry.pixels.data(), pixels, kMcuPixels);
  entry.code = code;
  newer->blockBytes += bytes;
  const std::size_t mask = generationSlots_ - 1;
  std::size_t slot = static_cast<std::size_t>(hash) & mask;
  while (newer->slots[slot] != 0) slot = (slot + 1) & mask;
  newer->slots[slot] = static_cast<std::uint32_t>(newer->entries.size());
}

TextMcuCache::Counts TextMcuCache::Totals() const {
  Counts counts;
  for (const Shard& shard : shards_) {
    const std::shared_lock<std::shared_mutex> guard(shard.lock);
    counts.hits += shard.hits.load(std::memory_order_relaxed);
    counts.misses += shard.misses;
    counts.drops += shard.drops;
    for (const Generation* generation : {&shard.newer, &shard.older}) {
      counts.entries += generation->entries.size();
      counts.bytes += generation->entries.capacity() * sizeof(Entry) +
                      generation->slots.size() * sizeof(std::uint32_t) + generation->blockBytes;
    }
  }
  return counts;
}

}  // namespace zv
