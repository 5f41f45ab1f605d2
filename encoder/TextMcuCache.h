// The codes of the texts' MCUs that the connections of one format coded lately, shared by all of
// them. Connections drawn at the same millisecond show the same clock digits, and a frame number
// or a rate soon shows digits it showed before, so most MCUs a text changes were coded before by
// someone; such an MCU gets its code from here instead of the transform and the Huffman coder.
//
// An entry is found by what decides its code and nothing else: the MCU's 256 grey pixels (with
// the frame's edge copied past it, as the coder is given them) and its shape, which says how
// libjpeg pads it. The tables are the format's, one cache per format. A code does not depend on
// the MCU before it or on the store it is kept in (McuCode.h), so any connection can use it.
// A lookup hashes the pixels and compares them whole on a match, so a hit is the code the coder
// would make.
//
// An entry's bits are a block of their own (SharedMcuCode.h), which the connections that use the
// code share instead of each keeping a copy: a connection's fields then hold a pointer per MCU.
//
// The memory is bounded: the entries are split into shards by their hash, each with its own
// lock, shared to look up and held alone only to add an entry. Each shard keeps two generations of
// entries, each within a fixed room; when the newer is full, the older is dropped and a new one
// started, and an entry found in the older is kept in the newer too, so that the entries in use
// survive while those no longer used go. A block a connection still holds outlives the entry
// dropped.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/Constants.h"
#include "encoder/BitStore.h"
#include "encoder/McuCode.h"
#include "encoder/McuEncoder.h"
#include "encoder/SharedMcuCode.h"

namespace zv {

class JpegTables;

class TextMcuCache {
 public:
  // Codes with `tables`, which must outlive the cache, and keeps at most about `budgetBytes` of
  // entries, their index included.
  TextMcuCache(const JpegTables& tables, std::size_t budgetBytes);
  TextMcuCache(const TextMcuCache&) = delete;
  TextMcuCache& operator=(const TextMcuCache&) = delete;

  // Does what EncodeMcu(tables, pixels, kMcuSizePx, shape, store) does, with the same result:
  // appends the code of the 16 x 16 MCU at `pixels` (rows kMcuSizePx apart, padded past the
  // frame by PadMcuEdges) to `store`, starting on a new word, and returns where it is. The bits
  // are copied from an entry when there is one, else coded and kept. Safe to call from any
  // thread.
  McuCode Code(const std::uint8_t* pixels, const McuShape& shape, BitStore& store);

  // The same code, with its bits in a block of their own rather than appended to a store: the
  // entry's block when the cache has or keeps one for these pixels, so that whoever asks for the
  // same MCU shares it, else a new one. `scratch` is storage the coder may use: what it holds
  // after is of no further use. Safe to call from any thread.
  SharedMcuCode Share(const std::uint8_t* pixels, const McuShape& shape, BitStore& scratch);

  // What the lookups found since the cache was made (MCUs of one grey are coded without one:
  // their code is quicker to make than to find), and what the cache holds now.
  struct Counts {
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
    // Generations dropped to make room.
    std::uint64_t drops = 0;
    std::size_t entries = 0;
    // The memory the entries and their index take now.
    std::size_t bytes = 0;
  };
  [[nodiscard]] Counts Totals() const;

 private:
  struct Entry {
    std::uint64_t hash = 0;
    std::uint64_t shape = 0;
    std::array<std::uint8_t, kMcuPixels> pixels{};
    SharedMcuCode code;
  };

  // One generation's entries, in the order they were added; `slots` index them by hash, open
  // addressing with linear probing, each slot the entry's index plus one, or zero when empty.
  struct Generation {
    std::vector<Entry> entries;
    std::vector<std::uint32_t> slots;
    // What the entries' blocks take, as far as the cache can tell.
    std::size_t blockBytes = 0;

    void Clear();
    [[nodiscard]] const Entry* Find(std::uint64_t hash, std::uint64_t shape,
                                    const std::uint8_t* pixels) const;
  };

  // Lookups share the lock and only adding or moving an entry takes it alone: the connections
  // of a format all look up the same MCUs at the same moments (the same clock digits), and with
  // hundreds of threads a lookup that waited for another would often wait for one the system
  // had just put aside.
  struct Shard {
    mutable std::shared_mutex lock;
    Generation newer;
    Generation older;
    // Counted under a shared lock too.
    std::atomic<std::uint64_t> hits{0};
    std::uint64_t misses = 0;
    std::uint64_t drops = 0;
  };

  static constexpr std::size_t kShardCount = 16;

  // Adds an entry to the shard's newer generation, starting a new one if it is full. The shard's
  // lock must be held.
  void Keep(Shard& shard, std::uint64_t hash, std::uint64_t shape, const std::uint8_t* pixels,
            const SharedMcuCode& code) const;

  const JpegTables& tables_;
  // Each generation's room: as many entries, slots (a power of two, at least twice as many as
  // the entries), and bytes for the entries' blocks.
  std::size_t generationEntries_;
  std::size_t generationSlots_;
  std::size_t generationBlockBytes_;
  std::array<Shard, kShardCount> shards_;
};

}  // namespace zv
