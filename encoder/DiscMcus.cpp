#include "encoder/DiscMcus.h"

#include <atomic>
#include <cstdint>

#include "core/Constants.h"
#include "encoder/McuEncoder.h"
#include "encoder/McuLayout.h"
#include "encoder/McuRun.h"

namespace zv {

namespace {

// The first and fourth end points lie on the circle of radius 150 around (320, 200), a quarter
// turn apart; their x coordinates together fix all eight values, so they index the table.
constexpr int kDiscLeftPx = 170;
constexpr int kDiscSpanPx = 301;
constexpr std::size_t kSlots = static_cast<std::size_t>(kDiscSpanPx) * kDiscSpanPx;

// One slot per pair of x coordinates. A slot is empty until the first entry for its pair is
// published, and keeps that entry for the life of the process.
class Table {
 public:
  Table() : slots_(new std::atomic<const DiscMcus*>[kSlots]) {
    for (std::size_t i = 0; i < kSlots; ++i) slots_[i].store(nullptr, std::memory_order_relaxed);
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // The slot of `disc`, or nothing if its points are off the table.
  std::atomic<const DiscMcus*>* Slot(const DiscPoints& disc) {
    const int first = disc.xy[0] - kDiscLeftPx;
    const int fourth = disc.xy[6] - kDiscLeftPx;
    if (first < 0 || first >= kDiscSpanPx || fourth < 0 || fourth >= kDiscSpanPx) return nullptr;
    return &slots_[static_cast<std::size_t>(first) * kDiscSpanPx +
                   static_cast<std::size_t>(fourth)];
  }

 private:
  std::unique_ptr<std::atomic<const DiscMcus*>[]> slots_;
};

// Never destroyed: stream workers may still be using entries while the process ends.
Table& TheTable() {
  static Table* const table = new Table;
  return *table;
}

}  // namespace

DiscMcus::DiscMcus(const DiscPoints& disc) : disc_(disc) {
  // Each run is coded MCU by MCU into a scratch store, then joined into the entry's own.
  runs_.reserve(static_cast<std::size_t>(DiscRunCount()));
  BitStore scratch;
  std::vector<McuCode> codes;
  std::uint8_t pixels[kMcuPixels];
  for (const McuPiece& piece : FramePieces()) {
    if (piece.owner != McuOwner::Disc) continue;
    scratch.Clear();
    codes.clear();
    for (int i = piece.firstMcu; i < piece.firstMcu + piece.count; ++i) {
      RenderBackgroundAndDisc(disc, GreyWindow{pixels, kMcuSizePx, McuBox(i)});
      codes.push_back(EncodeMcu(pixels, kMcuSizePx, scratch));
    }
    runs_.push_back(JoinMcus(codes.data(), scratch.Words(), piece.count, store_));
  }
  store_.Storage().shrink_to_fit();
}

std::size_t DiscMcus::Bytes() const {
  return sizeof(*this) + runs_.capacity() * sizeof(McuCode) +
         store_.WordCount() * sizeof(std::uint64_t);
}

const DiscMcus& DiscMcus::Find(const DiscPoints& disc, std::unique_ptr<DiscMcus>& own) {
  std::atomic<const DiscMcus*>* slot = TheTable().Slot(disc);
  if (slot != nullptr) {
    const DiscMcus* shared = slot->load(std::memory_order_acquire);
    if (shared != nullptr && shared->Disc() == disc) return *shared;
    if (shared == nullptr) {
      auto made = std::make_unique<DiscMcus>(disc);
      const DiscMcus* expected = nullptr;
      if (slot->compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) {
        return *made.release();
      }
      // Another connection published first; its entry is used if it is the same position.
      if (expected->Disc() == disc) return *expected;
      own = std::move(made);
      return *own;
    }
  }
  // A position the table has no place for: coded for this connection alone.
  if (own == nullptr || own->Disc() != disc) own = std::make_unique<DiscMcus>(disc);
  return *own;
}

}  // namespace zv
